/*
 * Creates an md array by translating a request into one mdadm command. The level decides which
 * options are added, the member size comes from the request or from the size hint, and absent
 * members are filled in with "missing". Options come first and devices last. A failed command is
 * logged in full and returned as -1.
 */
#include <syslog.h>

#include <cinttypes>
#include <string>
#include <vector>

#include "common/log.h"
#include "proc/run.h"
#include "raid_internal.h"
#include "tarv/disk.h"

namespace {

// The smallest member in KiB; 0 when no member size could be read.
uint64_t SmallestMemberKiB(TLIBSZLIST *pMembers)
{
    uint64_t smallest = 0;
    for (int i = 0; i < pMembers->nItem; ++i) {
        unsigned long long sectors = 0;
        // Members whose size can't be read are left out of the minimum.
        if (TARVDiskSizeGet(TLIBCSzListGet(pMembers, i), &sectors) <= 0 || sectors == 0)
            continue;
        const uint64_t kib = sectors / 2;
        if (smallest == 0 || kib < smallest)
            smallest = kib;
    }
    return smallest;
}

}  // namespace

int TARVRaidCreate(const RAID_CREATE_REQ *pReq)
{
    // The last test refuses more members than raid devices and spares together, which also keeps
    // the missing count below from going negative.
    if (pReq == nullptr || pReq->szDevice == nullptr || pReq->pMembers == nullptr || pReq->raidDevices < 1 ||
        pReq->spares < 0 || pReq->spares >= pReq->pMembers->nItem ||
        pReq->raidDevices + pReq->spares - pReq->pMembers->nItem < 0) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        // With 4 raid devices, no spares and 3 members this is 1, and one "missing" ends the
        // command.
        const int missing = pReq->raidDevices + pReq->spares - pReq->pMembers->nItem;
        std::string level, layout, spares;
        // Set for the levels without redundancy, which have nothing to resync and so get no
        // --assume-clean.
        bool noAssumeClean = false;
        switch (pReq->level) {
        case RAID_LEVEL_RAID0:
            level = "0";
            noAssumeClean = true;
            break;
        case RAID_LEVEL_LINEAR:
            level = "linear";
            noAssumeClean = true;
            break;
        case RAID_LEVEL_RAID1:
        case RAID_LEVEL_RAID5:
        case RAID_LEVEL_RAID6:
            level = pReq->level == RAID_LEVEL_RAID1 ? "1" : pReq->level == RAID_LEVEL_RAID5 ? "5" : "6";
            spares = "-x" + std::to_string(pReq->spares);
            break;
        case RAID_LEVEL_RAID10:
            level = "10";
            layout = "-pn2";
            break;
        default:
            break;
        }
        uint64_t sizeKiB = 0;
        // An explicit size, given in bytes, wins over the hint. Zero KiB leaves "-z" out, and
        // mdadm then picks the size itself.
        if (pReq->size > 0) {
            sizeKiB = pReq->size / 1024;
        } else {
            const uint64_t hint = RaidCreateSizeHintGet();
            if (hint > 0) {
                const uint64_t smallest = SmallestMemberKiB(pReq->pMembers);
                // The hint applies only if it fits the smallest member; otherwise the size stays
                // 0. If no member could be read, smallest is 0 and the hint is dropped too.
                if (smallest >= hint)
                    sizeKiB = hint;
            }
        }
        // A pair of 0 and 90 becomes "0.90"; without a pair the default is 1.2.
        const std::string meta = pReq->pMetaVersion != nullptr ? std::to_string(pReq->pMetaVersion[0]) + "." +
                                                                     std::to_string(pReq->pMetaVersion[1])
                                                               : "1.2";
        std::vector<std::string> argv = {tarv::raid::kMdadmPath, "-C", pReq->szDevice, "-e", meta, "-amd"};
        if (pReq->needsResync == 0 && !noAssumeClean)
            argv.emplace_back("--assume-clean");
        // Makes mdadm start the array without asking for confirmation, as no one is there to
        // answer.
        argv.emplace_back("-R");
        argv.push_back("-l" + level);
        // mdadm refuses an array of a single device unless forced.
        if (pReq->raidDevices == 1)
            argv.emplace_back("-f");
        argv.push_back("-n" + std::to_string(pReq->raidDevices));
        if (!layout.empty())
            argv.push_back(layout);
        if (!spares.empty())
            argv.push_back(spares);
        if (sizeKiB > 0) {
            argv.emplace_back("-z");
            argv.push_back(std::to_string(sizeKiB));
        }
        for (int i = 0; i < pReq->pMembers->nItem; ++i)
            argv.emplace_back(TLIBCSzListGet(pReq->pMembers, i));
        for (int i = 0; i < missing; ++i)
            argv.emplace_back("missing");
        if (tarv::proc::RunStatus(argv) != 0) {
            std::string line;
            for (const std::string &a : argv)
                line += (line.empty() ? "" : " ") + a;
            TARV_LOG(LOG_ERR, "Failed to do '%s'", line.c_str());
            return -1;
        }
        return 0;
    });
}
