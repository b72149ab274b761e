// A stand-in for the platform's "/sbin/sfdisk" over per-disk partition tables that a
// test writes as small text files in the sandbox. The machine's own sfdisk lacks the
// platform tool's options and must never run in these tests.
#ifndef TARV_TESTS_PARTITION_SFDISK_STANDIN_H
#define TARV_TESTS_PARTITION_SFDISK_STANDIN_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tarv_test.h"

namespace sfdisktest {

// One table file per disk name: one line "number start size type" per partition, the
// type in hexadecimal ("fd", "83").
inline const char kTableDir[] = "/tmp/sfdisk.tables";

struct Partition {
    int number;
    uint64_t start, size;
    unsigned type;
};

inline std::string TablePath(const std::string &disk)
{
    const std::string name = disk.compare(0, 5, "/dev/") == 0 ? disk.substr(5) : disk;
    return std::string(kTableDir) + "/" + name;
}

// The disk's table as the stand-in will list it; an empty list is a disk without
// partitions.
inline void Table(const std::string &disk, const std::vector<Partition> &parts)
{
    tarvtest::MakeDirs(kTableDir);
    std::string text;
    for (const Partition &p : parts) {
        char line[96];
        snprintf(line, sizeof(line), "%d %llu %llu %x\n", p.number, static_cast<unsigned long long>(p.start),
                 static_cast<unsigned long long>(p.size), p.type);
        text += line;
    }
    tarvtest::WriteFile(TablePath(disk), text);
}

// Partitions 1 and 2 of a layout row (start and size of each, one type for both or
// two types).
inline void SystemPartitions(const std::string &disk, uint64_t start1, uint64_t size1, uint64_t start2,
                             uint64_t size2, unsigned type1, unsigned type2)
{
    Table(disk, {{1, start1, size1, type1}, {2, start2, size2, type2}});
}

// "-l -uS -N<n> /dev/<disk>" prints the platform's line for partition n
// ("/dev/sda1   63   4980149   4980087  fd  Linux"), or nothing with status 1.
inline tarvtest::StandIn Install()
{
    tarvtest::StandIn sfdisk = tarvtest::InstallStandIn("/sbin/sfdisk");
    sfdisk.Script(std::string("t='") + kTableDir +
                  "'\n"
                  "if [ \"$1\" = -l ] && [ \"$2\" = -uS ]; then\n"
                  "  n=${3#-N}; dev=$4; f=\"$t/${dev#/dev/}\"\n"
                  "  [ -f \"$f\" ] || exit 1\n"
                  "  while read num start size type; do\n"
                  "    if [ \"$num\" = \"$n\" ]; then\n"
                  "      printf '%s%s %12s %12s %12s  %s  Linux\\n' \"$dev\" \"$n\" \"$start\" "
                  "\"$((start + size - 1))\" \"$size\" \"$type\"\n"
                  "      exit 0\n"
                  "    fi\n"
                  "  done < \"$f\"\n"
                  "  exit 1\n"
                  "fi\n"
                  "exit 1");
    return sfdisk;
}

}  // namespace sfdisktest

#endif
