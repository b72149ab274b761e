/*
 * Builds the list of spaces a caller asks for from the map file, the live state of arrays and
 * volume groups, and the builders' records. Each mapped record is refreshed against its devices,
 * and a pool is expanded into its volumes and LUNs, which share the pool's VG and array list by
 * reference count. Build records are then merged in, replacing state and progress, and some of
 * those not listed yet are added. The filter runs on the refreshed records and again after the
 * merge, because merging changes the state it tests. On success the caller owns the list.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "space/space_internal.h"
#include "tarv/conf.h"
#include "tarv/disk.h"
#include "tarv/fs.h"
#include "tarv/space.h"
#include "tarv/str.h"
#include "space/layer_hooks.h"

namespace {

// The kinds that stand for one record each, with no volumes to expand; the enumeration sends pools
// to AddPool instead.
bool IsSimpleKind(int type)
{
    return type == SPACE_TYPE_VOLUME || type == SPACE_TYPE_ISCSI_LUN || type == SPACE_TYPE_SSD_CACHE ||
           type == SPACE_TYPE_UNUSED;
}

// A path cut to its field would name another device or volume: it is refused instead.
bool CopyWhole(char *field, size_t size, const char *text)
{
    const size_t len = strlen(text);
    // The terminator needs a byte too: in a 128-byte field 127 characters fit and 128 are refused.
    // On refusal the field is left untouched.
    if (len >= size) {
        TARV_LOG(LOG_ERR, "Too long path: %s", text);
        return false;
    }
    memcpy(field, text, len + 1);
    return true;
}

// Frees a single record through the list free. The link is cut first, or the records after it
// would go as well, so a record that is still in a list must be unlinked before it comes here.
void FreeOne(SPACE_INFO *space)
{
    if (space == nullptr)
        return;
    space->next = nullptr;
    TARVSpaceInfoListFree(space);
}

// Appends at the tail so that the arrays keep the order the map gave them: the first
// array decides the step and the redundancy.
bool RaidListAppend(RAID_LIST **head, RAID_LIST **tail, RAID_INFO *info)
{
    auto *node = static_cast<RAID_LIST *>(calloc(1, sizeof(RAID_LIST)));
    if (node == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    // From here the list owns info. On the failure above it stays with the caller, which has to
    // free it.
    node->pInfo = info;
    if (*head == nullptr) {
        // The count sits on the head node and stands for the whole list; AddPool raises it there
        // for each volume that shares the arrays.
        node->refCount = 1;
        *head = node;
    } else {
        (*tail)->next = node;
    }
    *tail = node;
    return true;
}

// The arrays of the old list as md reports them now; an array that is gone is left out.
// md does not know the map's UUIDs, so each array keeps its own.
static RAID_LIST *SpaceRaidListReload(const RAID_LIST *old)
{
    RAID_LIST *head = nullptr, *tail = nullptr;
    for (const RAID_LIST *node = old; node != nullptr; node = node->next) {
        if (node->pInfo == nullptr)
            continue;
        RAID_INFO *info = nullptr;
        if (TARVRaidInfoGet(node->pInfo->szPath, &info) != 1 || info == nullptr) {
            TARV_LOG(LOG_DEBUG, "Failed to get RAID info of %s", node->pInfo->szPath);
            continue;
        }
        memcpy(info->szUUID, node->pInfo->szUUID, sizeof(info->szUUID));
        // Running out of memory ends the reload, and the arrays appended so far are still
        // returned.
        if (!RaidListAppend(&head, &tail, info)) {
            TARVRaidInfoFree(info);
            break;
        }
    }
    return head;
}

// Gives -1 for a path that cannot be parsed, which passes neither of the tests used below (equal
// to 3, or 5 and up).
int PartitionNumber(const char *path)
{
    DISK_LOCATION loc{};
    if (TARVDiskPathParse(path, &loc) != 0)
        return -1;
    return loc.partNo;
}

bool AnyMember(const RAID_LIST *list, bool (*test)(int partNo))
{
    for (const RAID_LIST *node = list; node != nullptr; node = node->next) {
        if (node->pInfo == nullptr)
            continue;
        for (const RAID_DISK_LIST *m = node->pInfo->pMembers; m != nullptr; m = m->next) {
            if (test(PartitionNumber(m->szPath)))
                return true;
        }
    }
    return false;
}

// The number of disks an array of this level can lose; a RAID1 counts as 1 however many mirrors it
// has.
int RedundancyOf(int level)
{
    switch (level) {
    case RAID_LEVEL_RAID1:
    case RAID_LEVEL_RAID5:
        return 1;
    case RAID_LEVEL_RAID6:
        return 2;
    default:
        TARV_LOG(LOG_ERR, "unknown RAID level: %d", level);
        return 1;
    }
}

// Array numbers are judged before the device path, so an array above md100 settles the type
// whatever the path says: md2 together with md101 gives MIXED, md101 alone gives OLD_EUNIT.
void DecideDeviceType(SPACE_INFO &s)
{
    bool above100 = false, upTo100 = false;
    for (const RAID_LIST *node = s.pRaidList; node != nullptr; node = node->next) {
        int no = 0;
        char rest = 0;
        // The trailing %c lets only a whole array name count: /dev/md101 yields one conversion and
        // is used, /dev/md101p1 yields two and is passed over.
        if (node->pInfo != nullptr && sscanf(node->pInfo->szPath, "/dev/md%d%c", &no, &rest) == 1) {
            if (no > 100)
                above100 = true;
            else
                upTo100 = true;
        }
    }
    if (above100) {
        s.deviceType = upTo100 ? SPACE_DEVICE_MIXED : SPACE_DEVICE_OLD_EUNIT;
        return;
    }
    const RAID_INFO *first = s.pRaidList != nullptr ? s.pRaidList->pInfo : nullptr;
    if (strncmp(s.szDevPath, "/dev/md", 7) == 0) {
        s.deviceType = SPACE_DEVICE_PLAIN;
    } else if (strncmp(s.szDevPath, "/dev/vg", 7) != 0) {
        // A path that is neither an md device nor under a volume group is a disk by itself, unless
        // the port check fails or reports the boot port.
        const DISK_PORT_TYPE port = TARVExternalDiskPortCheck(s.szDevPath);
        s.deviceType = (port == DISK_PORT_ERROR || port == DISK_PORT_BOOT) ? SPACE_DEVICE_PLAIN : SPACE_DEVICE_DISK;
    } else if (first != nullptr && first->pMembers != nullptr &&
               AnyMember(s.pRaidList, [](int p) { return p >= 5; })) {
        // The hybrid layout's arrays lie on partitions 5, 6, 7 and so on.
        s.deviceType = SPACE_DEVICE_HYBRID;
    } else if (s.pVG != nullptr && TARVRaidListCount(s.pRaidList) >= 2 &&
               AnyMember(s.pRaidList, [](int p) { return p == 3; })) {
        // Reached only after the hybrid test has failed. It takes a VG, two arrays or more and a
        // member on partition 3; a single array on partition 3 falls through to PLAIN.
        s.deviceType = SPACE_DEVICE_MULTI_MD;
    } else {
        s.deviceType = SPACE_DEVICE_PLAIN;
    }
    // first cannot be null here, because HYBRID is set only in the branch that has tested it.
    if (s.deviceType == SPACE_DEVICE_HYBRID)
        s.redundancy = RedundancyOf(first->level);
    else
        s.redundancy = 0;
}

bool OneDisk(const RAID_INFO &raid) { return raid.raidDisks == 1; }

// Turns the arrays' condition into the space's status bits, state and step. Progress is summed
// over the arrays: one that has done 30 of 100 and one still waiting with 50 give 30 of 150.
void DecideState(SPACE_INFO &s)
{
    int status = 0;
    uint64_t done = 0, total = 0;
    for (const RAID_LIST *node = s.pRaidList; node != nullptr; node = node->next) {
        const RAID_INFO *raid = node->pInfo;
        if (raid == nullptr)
            continue;
        // A crashed array adds its flag but no progress, so a sync total it still carries cannot
        // put the space in SYNCING.
        if (raid->status == RAID_STATUS_CRASHED) {
            status |= SPACE_STATUS_CRASHED;
            continue;
        }
        if (raid->status == RAID_STATUS_DEGRADED)
            status |= SPACE_STATUS_DEGRADED;
        if (raid->sync.state == RAID_SYNC_RUNNING) {
            done += raid->sync.ullDone;
            total += raid->sync.ullTotal;
        } else if (raid->sync.state == RAID_SYNC_REQUESTED) {
            // A requested sync has done nothing yet, but its total alone is enough to make the
            // space SYNCING.
            total += raid->sync.ullTotal;
        } else if (raid->level == RAID_LEVEL_RAID0 || raid->level == RAID_LEVEL_LINEAR || OneDisk(*raid)) {
            // These arrays have no redundancy for md to resync, so their progress is asked for
            // separately; when that fails they add nothing.
            uint64_t ddDone = 0, ddTotal = 0;
            if (DiskDDProgressGet(raid->szPath, &ddDone, &ddTotal) == 0) {
                done += ddDone;
                total += ddTotal;
            }
        }
    }
    if (s.pVG != nullptr && s.pVG->blNormal == 0)
        status |= SPACE_STATUS_VG_ABNORMAL;
    s.status = status;
    s.ullProgressDone = done;
    s.ullProgressTotal = total;
    if (total != 0) {
        s.state = SPACE_STATE_SYNCING;
        // The first array alone picks the step: a RAID1 of two disks gives 12, RAID5, RAID6 and
        // RAID10 of several disks give 13, and a one-disk array, another level or no array at all
        // gives 14.
        const RAID_INFO *first = s.pRaidList != nullptr ? s.pRaidList->pInfo : nullptr;
        const int level = first != nullptr ? first->level : 0;
        if (first == nullptr || OneDisk(*first) ||
            (level != RAID_LEVEL_RAID1 && level != RAID_LEVEL_RAID5 && level != RAID_LEVEL_RAID6 &&
             level != RAID_LEVEL_RAID10))
            s.step = 14;
        else if (level == RAID_LEVEL_RAID1)
            s.step = 12;
        else
            s.step = 13;
    } else {
        s.state = SPACE_STATE_NORMAL;
        s.step = -1;
    }
}

// When the disk list cannot be allocated or classified, containerType keeps the value copied from
// the map record.
void DecideContainer(SPACE_INFO &s)
{
    if (s.deviceType == SPACE_DEVICE_DISK) {
        s.containerType = SPACE_CONTAINER_INTERNAL;
        return;
    }
    TLIBSZLIST *disks = TLIBCSzListAlloc(512);
    if (disks == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc disk list");
        return;
    }
    for (const RAID_LIST *node = s.pRaidList; node != nullptr; node = node->next) {
        if (node->pInfo == nullptr)
            continue;
        for (const RAID_DISK_LIST *m = node->pInfo->pMembers; m != nullptr; m = m->next)
            TLIBCSzListPush(&disks, m->szPath);
    }
    SPACE_CONTAINER_COUNT counts{};
    if (TARVSpaceDiskListContainerType(disks, &counts) == 0)
        s.containerType = counts.containerType;
    else
        TARV_LOG(LOG_DEBUG, "Failed to alloc disk list");
    TLIBCSzListFree(disks);
}

// A new record for one read from the map file. The light form is the copy a pool's
// volumes start from: no VG, no arrays, no live state of its own.
static SPACE_INFO *SpaceInfoRefresh(const SPACE_INFO *old, bool light)
{
    SPACE_INFO *s = TARVSpaceInfoAlloc();
    if (s == nullptr)
        return nullptr;
    *s = *old;
    // The struct copy brought the old record's pointers along. They are cleared so that two
    // records do not hold the same VG and arrays without a count for it.
    s->next = nullptr;
    s->pVG = nullptr;
    s->pRaidList = nullptr;
    if (!light) {
        s->pRaidList = SpaceRaidListReload(old->pRaidList);
        if (old->pVG != nullptr) {
            // The clone starts with one reference, this record's own; AddPool adds one for each
            // volume.
            s->pVG = TARVLVMVGInfoClone(old->pVG);
            if (s->pVG != nullptr)
                s->pVG->refCount = 1;
        }
        if (IsSimpleKind(s->spaceType)) {
            if (s->pVG != nullptr) {
                s->ullSize = s->pVG->totalSize;
            } else {
                // Without a volume group the size is asked of the device, and the mapped size
                // stands when that fails.
                uint64_t size = 0;
                if (TARVSpaceDeviceSizeGet(s->szDevPath, &size) == 0)
                    s->ullSize = size;
            }
        } else if (s->spaceType == SPACE_TYPE_STORAGE_POOL) {
            if (s->pVG != nullptr)
                s->ullSize = s->pVG->totalSize;
        } else {
            TARV_LOG(LOG_ERR, "bad space type: %d", s->spaceType);
        }
        // The order matters: all three read the arrays reloaded above, and DecideContainer also
        // reads the deviceType that the first call sets.
        DecideDeviceType(*s);
        DecideState(*s);
        DecideContainer(*s);
    }
    // An entry whose reference is only the pool marker shows its pool path instead.
    if (strcmp(s->szRefPath, SPACE_MAP_REF_POOL) == 0)
        snprintf(s->szRefPath, sizeof(s->szRefPath), "%s", s->szPoolPath);
    s->szSnapOrgDev[0] = '\0';
    return s;
}

// State, step, task, progress and builder are replaced even by zeroes, so figures measured on the
// arrays give way to the build's. A status of 0 is the exception and leaves the one found on the
// arrays.
static void SpaceBuildStateCopy(SPACE_INFO *dst, const SPACE_INFO *src)
{
    dst->state = src->state;
    dst->step = src->step;
    dst->buildTask = src->buildTask;
    dst->ullProgressDone = src->ullProgressDone;
    dst->ullProgressTotal = src->ullProgressTotal;
    dst->builderPid = src->builderPid;
    // A crashed array stays crashed whatever the builder says.
    if (src->status > 0)
        dst->status = src->status;
}

// The type of a picks the key, so the order of the arguments matters; the type of b is not looked
// at. Volumes and LUNs go by reference path, pools, caches and unused spaces by device path, the
// same fields that FromBuilding fills for those types.
static bool SpaceRefMatch(const SPACE_INFO *a, const SPACE_INFO *b)
{
    switch (a->spaceType) {
    case SPACE_TYPE_STORAGE_POOL:
    case SPACE_TYPE_SSD_CACHE:
    case SPACE_TYPE_UNUSED:
        return strcmp(a->szDevPath, b->szDevPath) == 0;
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI_LUN:
        return strcmp(a->szRefPath, b->szRefPath) == 0;
    default:
        return false;
    }
}

// Pushes a record, or frees it when it cannot be linked.
void Keep(SPACE_INFO **list, SPACE_INFO *space)
{
    if (TARVSpaceInfoPush(list, space) != 0)
        FreeOne(space);
}

// A pool's volumes and LUNs, before the pool itself.
void AddPool(const SPACE_INFO *mapped, const SPACE_FILTER &filter, SPACE_INFO **result)
{
    SPACE_INFO *pool = SpaceInfoRefresh(mapped, false);
    if (pool == nullptr)
        return;
    // A pool whose VG or arrays cannot be read is left out together with all its volumes.
    if (pool->pVG == nullptr || pool->pRaidList == nullptr) {
        FreeOne(pool);
        return;
    }
    for (const LVM_LV_INFO *lv = pool->pVG->lvList; lv != nullptr; lv = lv->next) {
        // The volume starts as a copy of the pool and so inherits its device type, container,
        // state, status and pool path. Merge later finds it by that pool path; type, size and the
        // other paths are set below.
        SPACE_INFO *vol = SpaceInfoRefresh(pool, true);
        if (vol == nullptr)
            continue;
        vol->spaceType = lv->type & (SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI_LUN);
        vol->ullSize = lv->size;
        if (!CopyWhole(vol->szRefPath, sizeof(vol->szRefPath), lv->szRefPath) ||
            !CopyWhole(vol->szDevPath, sizeof(vol->szDevPath), lv->szPath)) {
            FreeOne(vol);
            continue;
        }
        // The volume borrows the pool's VG and arrays, so both counts go up before the record can
        // reach FreeOne. Three volumes bring each count from 1 to 4.
        vol->pVG = pool->pVG;
        vol->pRaidList = pool->pRaidList;
        ++pool->pVG->refCount;
        ++pool->pRaidList->refCount;
        if (TARVSpaceFilterMatch(&filter, vol) == 1)
            Keep(result, vol);
        else
            FreeOne(vol);
    }
    if (TARVSpaceFilterMatch(&filter, pool) == 1)
        Keep(result, pool);
    else
        FreeOne(pool);
}

// The array a builder is making at step 1, from the disks it names.
bool AttachNewArray(SPACE_INFO &s, const SPACE_BUILDING &b)
{
    tarv::RaidInfoOwner raid(TARVRaidInfoAlloc());
    if (raid == nullptr) {
        TARV_LOG(LOG_ERR, "failed to alloc RAID info");
        return false;
    }
    raid->level = b.raidLevel;
    const int disks = b.pDisks != nullptr ? b.pDisks->nItem : 0;
    // The spare is the last disk named and is not counted as a RAID device: four disks with
    // isAddSpare set give raidDisks 3, slots 0 to 2, and a hot spare with slot -1.
    raid->raidDisks = b.isAddSpare != 0 && disks > 0 ? disks - 1 : disks;
    RAID_DISK_LIST *tail = nullptr;
    for (int i = 0; i < disks; ++i) {
        RAID_DISK_LIST *m = TARVRaidDiskListAlloc();
        if (m == nullptr) {
            TARV_LOG(LOG_ERR, "failed to alloc, errno=%m");
            return false;
        }
        if (!CopyWhole(m->szPath, sizeof(m->szPath), TLIBCSzListGet(b.pDisks, i))) {
            // This member is not linked to the array yet, so the owner of the array cannot reach
            // it and it is freed here.
            TARVRaidDiskListFree(m);
            return false;
        }
        const bool spare = b.isAddSpare != 0 && i == disks - 1;
        m->status = spare ? RAID_DISK_HOTSPARE : RAID_DISK_NORMAL;
        m->slot = spare ? -1 : i;
        if (tail == nullptr)
            raid->pMembers = m;
        else
            tail->next = m;
        tail = m;
    }
    RAID_LIST *tailNode = nullptr;
    if (!RaidListAppend(&s.pRaidList, &tailNode, raid.get())) {
        TARV_LOG(LOG_ERR, "failed to alloc, errno=%m");
        return false;
    }
    // The list node holds the array now; left in the owner as well, it would be freed on return.
    raid.release();
    return true;
}

// Adds the build's progress to counters that start at zero. The task decides how the device list
// is read: task 2 splits the first entry at spaces, tasks 3 to 5 pass on the whole list, and 6 and
// 7 use the first entry. A source that cannot be read adds nothing.
void AddBuildProgress(SPACE_INFO &s, const SPACE_BUILDING &b)
{
    TLIBSZLIST *devices = b.pBuildingDevices;
    if (devices == nullptr || devices->nItem == 0)
        return;
    const char *first = TLIBCSzListGet(devices, 0);
    switch (b.buildTask) {
    case 2: {
        TLIBSZLIST *parts = TLIBCSzListAlloc(512);
        if (first != nullptr && parts != nullptr && TLIBCStrTok(first, " ", &parts) >= 0) {
            for (int i = 0; i < parts->nItem; ++i) {
                uint64_t done = 0, total = 0;
                if (DiskDDProgressGet(TLIBCSzListGet(parts, i), &done, &total) == 0) {
                    s.ullProgressDone += done;
                    s.ullProgressTotal += total;
                }
            }
        }
        TLIBCSzListFree(parts);
        break;
    }
    case 3:
    case 4:
    case 5: {
        uint64_t done = 0, total = 0;
        if (TARVRaidRebuildProgressCalculate(devices, &done, &total) == 0) {
            s.ullProgressDone += done;
            s.ullProgressTotal += total;
        } else {
            TARV_LOG(LOG_ERR, "Failed to get RAID building status");
        }
        break;
    }
    case 6: {
        uint64_t done = 0, total = 0;
        if (TARVFSMkfsStatusGet(first, &done, &total) == 0) {
            s.ullProgressDone += done;
            s.ullProgressTotal += total;
        }
        break;
    }
    case 7: {
        float percent = 0;
        if (TARVFSExpandProgress(first, &percent) == 0) {
            // The fraction is cut off: 42.7 percent is added as 42 of 100.
            s.ullProgressDone += static_cast<uint64_t>(percent);
            s.ullProgressTotal += 100;
        }
        break;
    }
    default:
        if (b.buildTask >= 8 && b.buildTask <= 13)
            s.ullProgressDone += 1;
        break;
    }
}

// Null means no memory or a path that does not fit. The caller then skips this one build and goes
// on with the rest.
SPACE_INFO *FromBuilding(const SPACE_BUILDING &b)
{
    SPACE_INFO *s = TARVSpaceInfoAlloc();
    if (s == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc for space '%s'(type: '%d'). errno=%m", b.szPath, b.spaceType);
        return nullptr;
    }
    s->state = SPACE_STATE_BUILDING;
    s->spaceType = b.spaceType;
    s->deviceType = b.deviceType;
    s->step = b.step;
    s->buildTask = b.buildTask;
    s->builderPid = b.pid;
    // Steps 3 and 15 are the failed ones. Being above 0, this status also passes through
    // SpaceBuildStateCopy to the listed space.
    s->status = (b.step == 3 || b.step == 15) ? SPACE_STATUS_BUILD_FAIL : 0;
    bool fits = true;
    switch (b.spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI_LUN:
        fits = CopyWhole(s->szRefPath, sizeof(s->szRefPath), b.szPath) &&
               CopyWhole(s->szPoolPath, sizeof(s->szPoolPath), b.szPoolPath);
        // With the pool path as its device, the build also matches the spaces on that pool when
        // Merge compares szDevPath with their szPoolPath.
        if (fits && TLIBCConfSupportRaidGroup())
            memcpy(s->szDevPath, s->szPoolPath, sizeof(s->szDevPath));
        break;
    case SPACE_TYPE_SSD_CACHE:
        fits = CopyWhole(s->szDevPath, sizeof(s->szDevPath), b.szPath);
        break;
    case SPACE_TYPE_STORAGE_POOL:
    case SPACE_TYPE_UNUSED:
        fits = CopyWhole(s->szDevPath, sizeof(s->szDevPath), b.szPath) &&
               CopyWhole(s->szPoolPath, sizeof(s->szPoolPath), b.szPath);
        break;
    default:
        break;
    }
    if (!fits) {
        FreeOne(s);
        return nullptr;
    }
    AddBuildProgress(*s, b);
    // At step 1 the array is described from the disks the build names. If that fails, the record
    // is returned without an array.
    if (b.step == 1 &&
        (b.deviceType == SPACE_DEVICE_HYBRID || b.deviceType == SPACE_DEVICE_PLAIN ||
         b.deviceType == SPACE_DEVICE_MULTI_MD))
        AttachNewArray(*s, b);
    return s;
}

// The order of the passes counts. Builds first reach pools and the spaces lying on them, then the
// other spaces by their own key, so a volume's own build replaces what came from its pool. Caches
// follow, since they copy from volumes already updated, and unlisted builds are added last.
void Merge(SPACE_INFO **result, SPACE_INFO **building)
{
    for (SPACE_INFO *b = *building; b != nullptr; b = b->next) {
        for (SPACE_INFO *r = *result; r != nullptr; r = r->next) {
            if ((r->spaceType == SPACE_TYPE_STORAGE_POOL && SpaceRefMatch(r, b)) ||
                strcmp(b->szDevPath, r->szPoolPath) == 0)
                SpaceBuildStateCopy(r, b);
        }
    }
    for (SPACE_INFO *b = *building; b != nullptr; b = b->next) {
        for (SPACE_INFO *r = *result; r != nullptr; r = r->next) {
            if (r->spaceType != SPACE_TYPE_STORAGE_POOL && SpaceRefMatch(b, r))
                SpaceBuildStateCopy(r, b);
        }
    }
    // An SSD cache shows the build of the volume it caches.
    for (SPACE_INFO *v = *result; v != nullptr; v = v->next) {
        if ((v->spaceType != SPACE_TYPE_VOLUME && v->spaceType != SPACE_TYPE_ISCSI_LUN) ||
            (v->step != 3 && v->step != 18))
            continue;
        // A cache record names its volume by UUID in szRefPath. The string returned here has to be
        // freed on the way out.
        char *uuid = TARVSpaceUUIDGet(v);
        if (uuid == nullptr)
            continue;
        for (SPACE_INFO *c = *result; c != nullptr; c = c->next) {
            if (c->spaceType == SPACE_TYPE_SSD_CACHE && strcmp(c->szRefPath, uuid) == 0) {
                SpaceBuildStateCopy(c, v);
                break;
            }
        }
        free(uuid);
    }
    // Spaces being created that the map does not list yet.
    SPACE_INFO *b = *building;
    while (b != nullptr) {
        // Taken before b may be moved to the result, where its next no longer leads through the
        // building list.
        SPACE_INFO *next = b->next;
        bool named = false;
        // Builds moved in earlier rounds are in the result by now, so a second build of the same
        // space is not added again.
        for (SPACE_INFO *r = *result; r != nullptr && !named; r = r->next)
            named = SpaceRefMatch(b, r);
        // Unlisted builds at other steps stay in the building list, which the caller frees.
        if (!named && (b->step == 1 || b->step == 2 || b->step == 15 || b->step == 17)) {
            SPACE_INFO *moved = TARVSpaceSplitFromList(building, b);
            if (moved != nullptr)
                Keep(result, moved);
        }
        b = next;
    }
}

// Runs after Merge, which may have changed a state the filter asks for and has added build records
// that were never filtered.
void DropUnmatched(SPACE_INFO **list, const SPACE_FILTER &filter)
{
    SPACE_INFO *s = *list;
    while (s != nullptr) {
        // Read before the split, as s may be freed below.
        SPACE_INFO *next = s->next;
        if (TARVSpaceFilterMatch(&filter, s) != 1)
            FreeOne(TARVSpaceSplitFromList(list, s));
        s = next;
    }
}

}  // namespace

int TARVSpaceInfoEnum(const SPACE_FILTER *filter, SPACE_INFO **list)
{
    using namespace tarv::space;
    // The caller's pointer must be null on entry, so that a list it still holds is not overwritten
    // and lost. It is written only on success.
    if (filter == nullptr || list == nullptr || *list != nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Work goes on with a copy, because szDevPath may be pointed at the local buffer below, which
    // must not end up in the caller's filter.
    SPACE_FILTER f = *filter;
    char layerSpace[128];
    if (f.szDevPath != nullptr && tarv::space::LayerSpacepathGet(f.szDevPath, layerSpace, sizeof(layerSpace)) == 0)
        f.szDevPath = layerSpace;

    // The map and the builders' files are believed only from a directory nobody else
    // can write.
    const DirState dir = CheckSpaceDir();
    if (dir == DirState::kRefused) {
        TARV_LOG(LOG_ERR, "Failed to enum spaces from mapping file");
        return -1;
    }
    tarv::SpaceListOwner mapped;
    // A directory state that is neither kRefused nor kTrusted leaves the mapped list empty without
    // an error; build records can still supply spaces.
    if (dir == DirState::kTrusted && TARVSpaceMapFileParse(SPACE_MAP_FILE, tarv::Addr(mapped)) < 0) {
        TARV_LOG(LOG_ERR, "failed to parse spaces of " SPACE_MAP_FILE);
        TARV_LOG(LOG_ERR, "Failed to enum spaces from mapping file");
        return -1;
    }

    SPACE_INFO *result = nullptr;
    for (const SPACE_INFO *m = mapped.get(); m != nullptr; m = m->next) {
        if (IsSimpleKind(m->spaceType)) {
            SPACE_INFO *s = SpaceInfoRefresh(m, false);
            if (s == nullptr)
                continue;
            if (TARVSpaceFilterMatch(&f, s) == 1)
                Keep(&result, s);
            else
                FreeOne(s);
        } else if (m->spaceType == SPACE_TYPE_STORAGE_POOL) {
            AddPool(m, f, &result);
        } else {
            TARV_LOG(LOG_ERR, "bad space type: %s(%d) ", m->szDevPath, m->spaceType);
        }
    }
    // The refreshed records took over no link, VG or array pointer from the map's records, so
    // these can go now.
    mapped.reset();

    SPACE_BUILDING *builds = nullptr;
    if (TARVSpaceBuildFileGet(&builds) != 0) {
        TARV_LOG(LOG_ERR, "failed to parse building space file");
        TARV_LOG(LOG_ERR, "Failed to enum spaces from building file");
        TARVSpaceInfoListFree(result);
        return -1;
    }
    SPACE_INFO *building = nullptr;
    for (const SPACE_BUILDING *b = builds; b != nullptr; b = b->next) {
        if (SPACE_INFO *s = FromBuilding(*b); s != nullptr)
            Keep(&building, s);
    }
    TARVSpaceBuildFileObjectFree(builds);

    Merge(&result, &building);
    // Merge has unlinked the records it moved to the result; the ones left over are freed here.
    TARVSpaceInfoListFree(building);
    DropUnmatched(&result, f);

    int count = 0;
    for (SPACE_INFO *s = result; s != nullptr; s = s->next) {
        ++count;
        // A failure is only logged: the space stays in the list and in the count.
        if (tarv::space::LayersInfoCheck(s) != 0)
            TARV_LOG(LOG_ERR, "failed to check virtual space. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
    }
    *list = result;
    return count;
}

// The filter may point at the parameter because it is used only during the call. The mask applies
// to spaces under construction too, and a mask of 0 gives an empty list.
int TARVSpaceInfoEnumAll(int32_t typeMask, SPACE_INFO **list)
{
    SPACE_FILTER filter{};
    filter.pTypeMask = &typeMask;
    return TARVSpaceInfoEnum(&filter, list);
}
