/*
 * Creates either the two system partitions or the data partition of a disk by running sfdisk with
 * numbers from the built-in layout table. The layout version comes from the caller or, with a null
 * pVersion, from the system, and selects the row together with the RAID setting. The system path
 * sets up the table first and then runs the tool twice; the data path runs it once for partition
 * 3. Any failed step ends the call with -1.
 */
#include <syslog.h>

#include <cstdio>
#include <string>

#include "common/log.h"
#include "partition_internal.h"
#include "tarv/conf.h"
#include "tarv/ha.h"
#include "tarv/smartctl.h"

namespace {

// The type goes to the tool in hex without a prefix: 0x83 becomes "83".
std::string Hex(unsigned v)
{
    char buf[16];
    snprintf(buf, sizeof(buf), "%x", v);
    return buf;
}

}  // namespace

int TARVPartitionCreate(const char *szDisk, int flags, int *pVersion)
{
    using tarv::partition::kSfdisk;
    if (szDisk == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    int version = 0;
    // pVersion is only read. A value of 0 is valid too, since PartitionLayoutFind takes it as
    // version 7.
    if (pVersion != nullptr) {
        version = *pVersion;
    } else if (TARVPartitionSystemLayoutGet(&version) != 0) {
        TARV_LOG(LOG_ERR, "Failed to get partition version");
        return -1;
    }
    const int raid = TLIBCConfSupportRaid();
    const int row = PartitionLayoutFind(version, raid ? PARTITION_KIND_RAID : PARTITION_KIND_LINUX);
    if (row < 0) {
        TARV_LOG(LOG_ERR, "Failed to get partition layout: version=%d", version);
        return -1;
    }
    // Without either flag the call fails here, before anything has touched the disk.
    if ((flags & (PARTITION_CREATE_SYSTEM | PARTITION_CREATE_DATA)) == 0)
        return -1;
    const PARTITION_LAYOUT &layout = tarv::partition::kLayouts[row];
    const unsigned type13 = raid ? PARTITION_TYPE_RAID : PARTITION_TYPE_LINUX;
    // Partition 2 is swap on a system without RAID and a RAID member otherwise, whereas partitions
    // 1 and 3 share type13.
    const unsigned type2 = raid ? PARTITION_TYPE_RAID : PARTITION_TYPE_SWAP;
    return tarv::OrOutOfMemory(-1, [&] {
        std::vector<std::string> argv;
        // The data flag wins when both flags are set, so the two jobs need two calls.
        if (flags & PARTITION_CREATE_DATA) {
            unsigned long long haSize = 0;
            if (TARVHAIsRunning())
                haSize = TARVHAGetPartitionSizeForward(szDisk, 3);
            // A size reported by HA fixes the size of partition 3; with 0 the tool gets -z-1
            // instead of a sector count.
            if (haSize != 0) {
                argv = {kSfdisk, "-N3", "-uS", "-q", "-f", "-j" + std::to_string(layout.gap),
                        "-z" + std::to_string(haSize), "-t" + Hex(type13), "-F", szDisk};
            } else {
                argv = {kSfdisk, "-N3"};
                if (TARVDiskControllerKindGet(szDisk) == 2)
                    argv.emplace_back("-A");
                for (const std::string &a : {std::string("-uS"), std::string("-q"), std::string("-f"),
                                             "-j" + std::to_string(layout.gap), std::string("-z-1"),
                                             "-t" + Hex(type13), std::string("-F"), std::string(szDisk)})
                    argv.push_back(a);
            }
        } else {
            // The table has to be in place before partition 1 is created in it. No tool status is
            // at hand if this fails, so the log shows a fixed 255.
            if (TARVPartitionTableAdd(szDisk) != 0) {
                TARV_LOG(LOG_ERR, "Failed to partition disk %s, err=%d", szDisk, 255);
                return -1;
            }
            // In the version 7 row without RAID or built-in storage this gives -j256 and
            // -z4980480.
            const std::vector<std::string> first = {kSfdisk, "-N1", "-uS", "-q", "-f",
                                                    "-j" + std::to_string(layout.part[0].start),
                                                    "-z" + std::to_string(layout.size1), "-t" + Hex(type13), "-F",
                                                    szDisk};
            const int status = tarv::partition::RunSfdisk(first);
            if (status != 0) {
                TARV_LOG(LOG_ERR, "Failed to partition disk %s, err=%d", szDisk, status);
                return -1;
            }
            // The gap is 0 because the layout has partition 2 right behind partition 1: 256 +
            // 4980480 = 4980736, the start in the same version 7 row. Another gap would make
            // TARVPartitionCheckLayout miss the row.
            argv = {kSfdisk, "-N2", "-uS", "-q", "-f", "-j0", "-z" + std::to_string(layout.size2), "-t" + Hex(type2),
                    "-F", szDisk};
        }
        const int status = tarv::partition::RunSfdisk(argv);
        if (status != 0) {
            TARV_LOG(LOG_ERR, "Failed to [%s], err=%d", tarv::partition::JoinArgs(argv).c_str(), status);
            return -1;
        }
        return 0;
    });
}
