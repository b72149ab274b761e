// Beside the partition layouts rather than in raid: the whole-disk case asks for the
// layout check, and partition is the module above raid.
#include <syslog.h>

#include <initializer_list>

#include "common/log.h"
#include "raid/member.h"
#include "tarv/raid.h"
#include "tarv/conf.h"
#include "tarv/disk.h"
#include "tarv/partition.h"

namespace {

// Arrays of the old expansion-unit layout were built over whole disks.
constexpr int kWholeDiskMdAbove = 100;

}  // namespace

int TARVRaidDiskIsUsedByRaid(const char *szDiskPath, int *pMdNo)
{
    if (szDiskPath == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    int mdNo = -1;
    for (int partNo : {3, 5}) {
        char part[128];
        if (TARVDiskDevicePartitionPathGet(szDiskPath, partNo, part, sizeof(part)) != 0)
            continue;
        if (RaidDiskMdNumberGet(part, &mdNo) == 1) {
            if (pMdNo != nullptr)
                *pMdNo = mdNo;
            return 1;
        }
    }
    if (TARVPartitionCheckLayout(szDiskPath, TLIBCConfSupportRaid(), nullptr) == 0 &&
        RaidDiskMdNumberGet(szDiskPath, &mdNo) == 1 && mdNo > kWholeDiskMdAbove) {
        if (pMdNo != nullptr)
            *pMdNo = mdNo;
        return 1;
    }
    return 0;
}
