/*
 * Runs one sfdisk job on a single partition as described by the caller's spec: mode 1 creates the
 * partition and mode 2 passes zeros for its offset, size and type. The tool's output goes to a
 * file in /tmp whose name is made from the disk name. Creating partition 1 first calls
 * TARVPartitionTableAdd, so partitions should be created starting with that one.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/log.h"
#include "partition_internal.h"

namespace {

std::string Hex(unsigned v)
{
    char buf[16];
    snprintf(buf, sizeof(buf), "%x", v);
    return buf;
}

// The output file's name part for a disk: a disk below a folder of "/dev" ("/dev/md/x")
// must not put its output below a folder of "/tmp" that anyone can make, so each "/"
// becomes "_".
std::string FlatName(const char *disk)
{
    // Only a leading "/dev/" is dropped, so "/dev/md/x" becomes "md_x" and the output file
    // "/tmp/partition.md_x".
    std::string name = strncmp(disk, "/dev/", 5) == 0 ? disk + 5 : disk;
    for (char &c : name)
        if (c == '/')
            c = '_';
    return name;
}

}  // namespace

int TARVPartitionExec(int mode, const char *szDisk, const PARTITION_EXEC_SPEC *pSpec)
{
    if (szDisk == nullptr || pSpec == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    // Higher numbers skip this step and build on the table that is already there.
    if (mode == 1 && pSpec->number == 1 && TARVPartitionTableAdd(szDisk) != 0) {
        TARV_LOG(LOG_ERR, "Failed to partition disk %s", szDisk);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        const std::string name = FlatName(szDisk);
        std::vector<std::string> argv;
        std::string out;
        if (mode == 1) {
            // A size of 0 stands for no fixed size and is passed as -1; any other size goes
            // through as a sector count, as -uS asks.
            argv = {tarv::partition::kSfdisk,
                    "-N" + std::to_string(pSpec->number),
                    "-uS",
                    "-q",
                    "-f",
                    "-j" + std::to_string(pSpec->start),
                    pSpec->size == 0 ? std::string("-z-1") : "-z" + std::to_string(pSpec->size),
                    "-t" + Hex(static_cast<unsigned>(pSpec->type)),
                    "-F",
                    szDisk};
            out = std::string("/tmp/partition.") + name;
        } else if (mode == 2) {
            // Only the number is taken from the spec here; its start, size and type are ignored.
            argv = {tarv::partition::kSfdisk, "-N" + std::to_string(pSpec->number), "-q", "-f", "--no-reread", "-o0",
                    "-z0", "-t0", "-F", "-D", szDisk};
            out = std::string("/tmp/partition_create.") + name;
        } else {
            // Any other mode counts as success without running the tool.
            return 0;
        }
        // The append argument is left at its default, so each run writes over the output of the
        // one before.
        const int status = tarv::partition::RunSfdisk(argv, out.c_str());
        if (status != 0) {
            TARV_LOG(LOG_ERR, "Failed to [%s], err=%d", tarv::partition::JoinArgs(argv).c_str(), status);
            return -1;
        }
        return 0;
    });
}
