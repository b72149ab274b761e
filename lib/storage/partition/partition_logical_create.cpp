/*
 * Creates logical partition n, from 5 upwards, on a disk with an MS-DOS or GPT table. Number 5
 * starts the group: it clears what lies beyond the system partitions and, on MS-DOS, creates the
 * extended partition 3 as a container. Each new partition is placed relative to a reference
 * partition that is read back from the disk, so the numbers have to be created in rising order.
 * The layout version supplies the gap and the size of the reserved area.
 */
#include <syslog.h>

#include <cstdio>
#include <string>

#include "common/log.h"
#include "partition_internal.h"
#include "tarv/conf.h"
#include "tarv/disk.h"
#include "tarv/ha.h"

namespace {

constexpr unsigned long long kCylinder = 16065;
constexpr unsigned long long kLogicalGap = 16096;

// Sectors not available to the extended partition: the start of partition 1, the sizes of
// partitions 1 and 2, and the gap. For version 2 that is 63 + 4980087 + 1044225 + 257040 =
// 6281415. Version 1 uses the numbers of its RAID row, and version 7 gets the default.
unsigned long long Reserved(int version)
{
    switch (version) {
    case 2:
        return 6281415;
    case 6:
        return 9430155;
    case 1:
        return 2634660;
    default:
        return 9437184;
    }
}

std::string Hex(unsigned v)
{
    char buf[16];
    snprintf(buf, sizeof(buf), "%x", v);
    return buf;
}

}  // namespace

int TARVPartitionLogicalCreate(const char *szDisk, int *pVersion, int n, uint64_t size, int type)
{
    using tarv::partition::kSfdisk;
    // The version is required here, unlike in TARVPartitionCreate, and numbers up to 4 are
    // refused.
    if (szDisk == nullptr || pVersion == nullptr || n <= 4) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    TARV_LOG(LOG_ERR, "partition layout: %d", *pVersion);
    const int row = PartitionLayoutFind(*pVersion, TLIBCConfSupportRaid() ? PARTITION_KIND_RAID : PARTITION_KIND_LINUX);
    if (row < 0) {
        TARV_LOG(LOG_ERR, "Failed to get partition layout: version=%d", *pVersion);
        return -1;
    }
    const unsigned long long gap = tarv::partition::kLayouts[row].gap;
    int table = 0;
    if (TARVPartitionTableTypeGet(szDisk, &table) != 0) {
        TARV_LOG(LOG_ERR, "Failed to get partition layout of '%s'", szDisk);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        // From 6 on, the new partition follows the one numbered just below it.
        int reference = n - 1;
        if (n == 5) {
            unsigned long long available = 0;
            if (table == PARTITION_TABLE_MSDOS) {
                // Sized before anything is deleted: a disk no larger than the reserve
                // fails with its partitions untouched, and the difference never wraps.
                unsigned long long diskSize = 0;
                const int ret = TARVDiskSizeGet(szDisk, &diskSize);
                if (ret <= 0 || diskSize == 0) {
                    TARV_LOG(LOG_ERR, "failed to get disk size: %s, ret = %d", szDisk, ret);
                    TARV_LOG(LOG_ERR, "Failed to get ext partition size [%s], size=%llu", szDisk, diskSize);
                    return -1;
                }
                const unsigned long long reserved = Reserved(*pVersion);
                available = diskSize > reserved ? diskSize - reserved : 0;
                // Rounds down to whole cylinders and then to a multiple of 32 sectors. With
                // version 7, a disk of 20000000 sectors leaves 10562816, which becomes 657 * 16065
                // = 10554705 and then 10554688.
                available = available / kCylinder * kCylinder;
                available = available / 32 * 32;
                TARV_LOG(LOG_DEBUG, "disk %s, size: %llu, reserved: %llu, after cylin: %llu", szDisk, diskSize,
                         reserved, available);
                if (available == 0) {
                    TARV_LOG(LOG_ERR, "Failed to get ext partition size [%s], size=%llu", szDisk, available);
                    return -1;
                }
            }
            // Mode 2 asks sfdisk to delete partitions 3 to 128. This happens only for number 5, so
            // adding 6 or higher leaves the existing ones alone.
            TARVPartitionClean(szDisk, 2);
            if (table == PARTITION_TABLE_MSDOS) {
                const std::vector<std::string> ext = {kSfdisk, "-N3", "-E", "-uS", "-q", "-f",
                                                      "-j" + std::to_string(gap), "-z" + std::to_string(available),
                                                      "-tf", "-F", szDisk};
                const int status = tarv::partition::RunSfdisk(ext);
                if (status != 0) {
                    TARV_LOG(LOG_ERR, "Failed to [%s], err=%d", tarv::partition::JoinArgs(ext).c_str(), status);
                    return -1;
                }
                // The first logical partition lies inside the extended one, so its place is
                // measured from there.
                reference = 3;
            } else if (table == PARTITION_TABLE_GPT) {
                // GPT has no extended partition, and the new one goes behind system partition 2.
                reference = 2;
            } else {
                TARV_LOG(LOG_ERR, "bad partition type: %d", table);
                return -1;
            }
        }
        unsigned long long refStart = 0;
        // Read after the steps above, because the extended partition may have been created only a
        // moment ago.
        const long long refSize = RCPartitionConfigs(reference, szDisk, &refStart, nullptr);
        if (refSize < 0) {
            TARV_LOG(LOG_ERR, "Failed to RCPartitionConfigs: %d", reference);
            return -1;
        }
        unsigned long long offset = refStart + kLogicalGap;
        // The reference's size is added to get past its end, except for the first logical
        // partition on MS-DOS, which must start within its container.
        if (!(n == 5 && table == PARTITION_TABLE_MSDOS))
            offset += static_cast<unsigned long long>(refSize);
        // On GPT no extended partition has taken up the layout's gap. For version 7 without RAID
        // or built-in storage the offset is 4980736 + 4194304 + 16096 + 262144 = 9453280.
        if (n == 5 && table == PARTITION_TABLE_GPT)
            offset += gap;
        unsigned long long haSize = 0;
        if (TARVHAIsRunning())
            haSize = TARVHAGetPartitionSizeForward(szDisk, 2);
        // A size from HA goes before the caller's size, and -1 is passed when both are 0.
        const std::string sizeText = haSize != 0 ? std::to_string(haSize) : size != 0 ? std::to_string(size) : "-1";
        const std::vector<std::string> argv = {kSfdisk, "-N" + std::to_string(n), "-uS", "-q", "-f",
                                               "-o" + std::to_string(offset), "-z" + sizeText,
                                               "-t" + Hex(static_cast<unsigned>(type)), "-F", szDisk};
        const std::string line = tarv::partition::JoinArgs(argv);
        TARV_LOG(LOG_DEBUG, "%s", line.c_str());
        // A failed run is repeated once with the same arguments. Appending keeps the output of
        // both runs in the log.
        int status = tarv::partition::RunSfdisk(argv, "/var/log/partition", true);
        if (status != 0)
            status = tarv::partition::RunSfdisk(argv, "/var/log/partition", true);
        if (status != 0) {
            TARV_LOG(LOG_ERR, "Failed to [%s], err=%d", line.c_str(), status);
            return -1;
        }
        return 0;
    });
}
