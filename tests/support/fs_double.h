// Test support: file systems this kernel lacks, through the platform layer. A folder can
// be presented as FAT or HFS+ (the magic TARVGetFSType reads), and below a folder
// presented as HFS+ the native attributes behave as on the platform's HFS+: names without
// a namespace prefix, and a resource fork per file at "<file>/rsrc" (empty until written),
// kept in a real file of the double's own. Every native-attribute call is recorded.
// One double at a time; it installs itself over the table in force and puts that back
// when it goes.
#ifndef TARV_TESTS_SUPPORT_FS_DOUBLE_H
#define TARV_TESTS_SUPPORT_FS_DOUBLE_H

#include <map>
#include <string>
#include <vector>

#include "tarv/platform.h"

namespace tarvtest {

constexpr unsigned long kMagicVfat = 0x4D44;
constexpr unsigned long kMagicHfsPlus = 0x482B;

class FsDouble {
public:
    FsDouble();
    ~FsDouble();
    FsDouble(const FsDouble &) = delete;
    FsDouble &operator=(const FsDouble &) = delete;

    // The folder and everything below it report this magic.
    void PresentAs(const std::string &dir, unsigned long magic);
    // The native attributes of a path below an HFS+ folder, and its fork's bytes.
    std::map<std::string, std::string> Attributes(const std::string &path) const;
    void SetAttribute(const std::string &path, const std::string &name, const std::string &value);
    std::string Fork(const std::string &path) const;
    void SetFork(const std::string &path, const std::string &bytes);
    // "list <path>", "get <path> <name>", "set <path> <name>", "forkstat <fork path>",
    // "forkopen <fork path>", in order.
    std::vector<std::string> Calls() const;

private:
    TARV_PLATFORM saved_{};
};

}  // namespace tarvtest

#endif
