/*
 * Finds the version of the system's partition layout by looking at disks, most specific source
 * first. The disks behind md0's members are asked first; if none gives a version, the internal
 * disks are walked. A version of 0 means "not found" throughout the helpers, and the public
 * function turns a final 0 into 7. Only a null argument, a real glob failure or exhausted memory
 * gives -1.
 */
#include <glob.h>
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/guard.h"
#include "tarv/conf.h"
#include "tarv/disk.h"
#include "tarv/partition.h"
#include "tarv/raid.h"

namespace {

// Arrays numbered above this belong to an old expansion-unit layout, not to the disks'
// own system layout.
constexpr int kMaxSystemMdNo = 99;

// The version of the first md0 member's disk with a recognised layout; 0 when none.
int VersionFromRootMembers(glob_t &g)
{
    for (size_t i = 0; i < g.gl_pathc; ++i) {
        const char *dash = strrchr(g.gl_pathv[i], '-');
        if (dash == nullptr || dash[1] == '\0')
            continue;
        std::string name(dash + 1);
        name.pop_back();  // the partition number: "sda1" is on "sda"
        int version = 0;
        if (TARVPartitionCheckLayout(name.c_str(), PARTITION_KIND_RAID, &version) == 1 && version != 0)
            return version;
    }
    return 0;
}

int VersionFromInternalDisks()
{
    char names[1024] = {0};
    if (TARVExternalDiskPortEnumSimple(DISK_PORT_INTERNAL, names, sizeof(names)) != 0)
        return 0;
    const int raid = TLIBCConfSupportRaid();
    for (char *save = nullptr, *name = strtok_r(names, " ", &save); name != nullptr;
         name = strtok_r(nullptr, " ", &save)) {
        char path[64];
        const int n = snprintf(path, sizeof(path), "/dev/%s", name);
        // A truncated path could name another device, so such a name is skipped.
        if (n < 0 || static_cast<size_t>(n) >= sizeof(path))
            continue;
        int version = 0;
        if (TARVPartitionCheckLayout(path, raid, &version) != 1)
            continue;
        // On a RAID model a matching layout is not enough: the disk must also sit in an array
        // numbered 99 or lower. An array 100 is passed over.
        if (raid) {
            int mdNo = -1;
            if (TARVRaidDiskIsUsedByRaid(path, &mdNo) != 1 || mdNo > kMaxSystemMdNo)
                continue;
        }
        if (version != 0)
            return version;
    }
    return 0;
}

}  // namespace

int TARVPartitionSystemLayoutGet(int *pVersion)
{
    if (pVersion == nullptr)
        return -1;
    try {
        glob_t g{};
        const int rc = glob("/sys/block/md0/md/dev-*", GLOB_NOSORT, nullptr, &g);
        // Takes over the glob result before the first return, so each exit, a thrown bad_alloc
        // included, releases it.
        tarv::GlobPtr owner(&g);
        // No match just means that md0 has no members to ask, and the internal disks decide.
        if (rc != 0 && rc != GLOB_NOMATCH)
            return -1;
        int version = rc == 0 ? VersionFromRootMembers(g) : 0;
        if (version == 0)
            version = VersionFromInternalDisks();
        *pVersion = version == 0 ? 7 : version;
        return 0;
    } catch (const std::bad_alloc &) {
        return -1;
    }
}
