/*
 * Decides which partitions to create on a set of disks, without touching the disks.
 * TARVSpaceDiskDataPartitionPlan finds the partition type and layout version and passes them to
 * one of three planners: whole disks or one primary partition, a new hybrid space, or disks
 * joining an existing space. Both hybrid ways end in SpaceDiskDataPartitionPlanHybrid, which cuts
 * the free room of the disks into slices shared by as many disks as possible. The result is a
 * linked list of nodes, each with a partition number, a size and its disks, held by an owner until
 * it is complete.
 */
#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/guard.h"
#include "common/log.h"
#include "space/space_internal.h"
#include "tarv/error.h"
#include "tarv/partition.h"
#include "tarv/space.h"
#include "tarv/list.h"

namespace tarv::space {

namespace {

// A new node holding the disk, or NULL.
SPACE_PARTITION_LIST *NewNode(int partNo, uint64_t size)
{
    SPACE_PARTITION_LIST *node = TARVSpacePartitionListAlloc();
    if (node != nullptr) {
        node->partNo = partNo;
        node->ullSize = size;
    }
    return node;
}

bool AddDisk(SPACE_PARTITION_LIST *node, const char *disk) { return TLIBCSzListPush(&node->pDisks, disk) >= 0; }

int SliceReserve(uint64_t *reserve)
{
    const SPACE_DISK_RESERVED request{SPACE_RESERVED_LOGICAL, 0, nullptr};
    *reserve = TARVSpaceDiskReservedSizeGet(&request);
    return 0;
}

}  // namespace

// Rounds the room down to both alignment units and then takes off the reserve. Were the units 100
// and 8 and the reserve 10, a room of 1350 would become 1300, then 1296, then 1286. A room no
// larger than the reserve gives 0, where a plain unsigned subtraction would wrap around.
uint64_t SpaceDiskDataPartSizeAlign(uint64_t room, uint64_t reserve)
{
    uint64_t aligned = room - room % SPACE_ALIGN_CYLINDER;
    aligned -= aligned % SPACE_ALIGN_SECTOR;
    return aligned > reserve ? aligned - reserve : 0;
}

// Finds the disk with the least free room, leaving out disks with none. Kinds 1 and 2 return that
// free room, kind 3 the same disk's full size. With 100 free of 500 and 200 free of 300, kind 2
// gives 100 and kind 3 gives 500. A result of 0 means a bad kind, no list or no free room.
uint64_t SpaceDiskDataSmallestUnallocGet(int kind, const SPACE_DISK_SIZE *disks, int count)
{
    if (kind < 1 || kind > 3 || disks == nullptr)
        return 0;
    const SPACE_DISK_SIZE *chosen = nullptr;
    for (int i = 0; i < count; ++i) {
        TARV_LOG(LOG_DEBUG, "disk: %s, unalloc: %llu", disks[i].szDiskPath,
                 static_cast<unsigned long long>(disks[i].ullUnallocSize));
        if (disks[i].ullUnallocSize == 0)
            continue;
        // The strict comparison keeps the first of several disks with equal room.
        if (chosen == nullptr || disks[i].ullUnallocSize < chosen->ullUnallocSize)
            chosen = &disks[i];
    }
    if (chosen == nullptr)
        return 0;
    return kind == 3 ? chosen->ullDiskSize : chosen->ullUnallocSize;
}

// Packs the disks with free room into target from index first on and returns how many it added, so
// a second call can append behind the first. A null source adds nothing, which is how a new space
// passes its missing list of own disks. The target needs room for first + count entries.
int SpaceDiskDataUnallocCopy(SPACE_DISK_SIZE *target, int first, const SPACE_DISK_SIZE *source, int count)
{
    if (target == nullptr || source == nullptr)
        return 0;
    int copied = 0;
    for (int i = 0; i < count; ++i) {
        if (source[i].ullUnallocSize == 0)
            continue;
        // Only the path and the free room are copied; the other fields keep the zeros of the
        // calloc, so the planner must not ask for a full disk size from these copies.
        SPACE_DISK_SIZE &t = target[first + copied];
        memcpy(t.szDiskPath, source[i].szDiskPath, sizeof(t.szDiskPath));
        t.ullUnallocSize = source[i].ullUnallocSize;
        ++copied;
    }
    return copied;
}

// Plans slices from the free room of the space's own disks and the new ones. Each round makes one
// slice as large as the smallest free room and puts it on every disk that still has room. With
// 100, 200 and 200 free and two disks needed, the first slice takes 100 from all three disks and
// the second takes 100 from the last two. These figures assume leftovers above
// SPACE_SMALLEST_UNALLOC. Having no room to plan is a success that adds nothing to the caller's
// plan.
int SpaceDiskDataPartitionPlanHybrid(SPACE_HYBRID_PLAN *request)
{
    if (request == nullptr || request->firstPartNo <= 0 || request->spaceDiskCount < 0 || request->newDiskCount < 0 ||
        request->ppPlan == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const int all = request->spaceDiskCount + request->newDiskCount;
    // At least one element is requested, since calloc for zero elements may return null and would
    // look like a lack of memory.
    tarv::MallocPtr<SPACE_DISK_SIZE[]> disks(
        static_cast<SPACE_DISK_SIZE *>(calloc(all > 0 ? static_cast<size_t>(all) : 1, sizeof(SPACE_DISK_SIZE))));
    if (!disks) {
        TARV_LOG(LOG_ERR, "Failed to alloc, errno=%m");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The space's own disks come first and the new ones follow, so the disks in each node keep
    // that order.
    int total = SpaceDiskDataUnallocCopy(disks.get(), 0, request->pSpaceDisks, request->spaceDiskCount);
    total += SpaceDiskDataUnallocCopy(disks.get(), total, request->pNewDisks, request->newDiskCount);
    TARV_LOG(LOG_DEBUG, "space disk=%d, new disk=%d, cTotalDisk=%d", request->spaceDiskCount, request->newDiskCount,
             total);
    if (total == 0)
        return 0;
    uint64_t reserve = 0;
    SliceReserve(&reserve);

    tarv::SpacePlanOwner planned;
    SPACE_PARTITION_LIST *last = nullptr;
    // A single disk gets one slice of all its room, without regard to the redundancy asked for.
    if (total == 1) {
        // A leftover room too small for a slice plans nothing rather than a slice of 0.
        const uint64_t size = SpaceDiskDataPartSizeAlign(disks[0].ullUnallocSize, reserve);
        if (size == 0 || request->firstPartNo > SPACE_LAST_LOGICAL_PARTITION)
            return 0;
        planned.reset(NewNode(request->firstPartNo, size));
        if (!planned || !AddDisk(planned.get(), disks[0].szDiskPath))
            return -1;
    } else {
        // This is the least number of disks that a slice must have; a negative value means that no
        // redundancy was given.
        const int need = SpaceIntRedundantDiskCountGet(request->redundantDiskCount);
        if (need < 0) {
            TARV_LOG(LOG_ERR, "No redundant disk specified");
            return -1;
        }
        int partNo = request->firstPartNo;
        // Every disk counts at the start, so with fewer disks than needed the loop never runs and
        // the plan stays empty.
        int remaining = total;
        // Slices above the last logical partition would never be created.
        while (remaining >= need && partNo <= SPACE_LAST_LOGICAL_PARTITION) {
            remaining = 0;
            for (int i = 0; i < total; ++i) {
                SPACE_DISK_SIZE &d = disks[i];
                // A leftover this small is dropped for good. Kept, it would become the smallest
                // room and shrink the next slice on all the other disks.
                if (d.ullUnallocSize <= SPACE_SMALLEST_UNALLOC)
                    d.ullUnallocSize = 0;
                else
                    ++remaining;
                TARV_LOG(LOG_DEBUG, "disk: %s, unalloc: %llu", d.szDiskPath,
                         static_cast<unsigned long long>(d.ullUnallocSize));
            }
            // Disks may have dropped out just above, so the count is checked again before a slice
            // is made.
            if (remaining < need)
                break;
            const uint64_t smallest = SpaceDiskDataSmallestUnallocGet(2, disks.get(), total);
            if (smallest == 0)
                break;
            // The slice is smaller than the room it is cut from, by the rounding and the reserve.
            // A result of 0 fails the whole plan here, while the single-disk case treats it as
            // nothing to do.
            const uint64_t size = SpaceDiskDataPartSizeAlign(smallest, reserve);
            if (size == 0) {
                TARV_LOG(LOG_ERR, "failed to caculate reserved size %llu", static_cast<unsigned long long>(smallest));
                return -1;
            }
            SPACE_PARTITION_LIST *node = NewNode(partNo, size);
            if (node == nullptr)
                return -1;
            // The first node goes to the owner and later ones hang behind it, so every early
            // return frees the whole chain.
            if (last == nullptr)
                planned.reset(node);
            else
                last->next = node;
            last = node;
            remaining = 0;
            for (int i = 0; i < total; ++i) {
                SPACE_DISK_SIZE &d = disks[i];
                if (d.ullUnallocSize == 0)
                    continue;
                TARV_LOG(LOG_DEBUG, "Free disk: %s (unalloc: %llu, smallest: %llu, cUnallocDisk: %d)", d.szDiskPath,
                         static_cast<unsigned long long>(d.ullUnallocSize), static_cast<unsigned long long>(smallest),
                         remaining);
                if (d.ullUnallocSize >= smallest) {
                    if (!AddDisk(node, d.szDiskPath))
                        return -1;
                    // The full smallest room is taken off, not the aligned slice size, so what
                    // rounding and reserve left over is not offered again. The smallest disk drops
                    // to 0 and leaves the later rounds, which is why the loop ends.
                    d.ullUnallocSize -= smallest;
                } else {
                    d.ullUnallocSize = 0;
                }
                if (d.ullUnallocSize != 0)
                    ++remaining;
            }
            TARV_LOG(LOG_ERR, "[first] partNo: %d, sectors: %llu", partNo, static_cast<unsigned long long>(size));
            ++partNo;
        }
    }
    // The caller's list is changed only now, after all slices have succeeded, and ownership passes
    // to it.
    if (planned)
        TARVSpacePartitionListPush(request->ppPlan, planned.release());
    return 0;
}

namespace {

// The layout version comes either from the disks themselves or from the system default, as the
// request says; the size enumeration of every planner depends on it.
int LayoutVersion(const SPACE_DISK_INIT *request, int *version)
{
    const int rc = request->isLayoutFromDisks ? TARVPartitionLayoutGetByDisk(request->pDisks, version)
                                              : TARVPartitionSystemLayoutGet(version);
    if (rc != 0) {
        TARV_LOG(LOG_ERR, "Failed to get layout partition, errno=0x%X", TLIBCErrGet());
        return -1;
    }
    return 0;
}

// Plans spaces without logical partitions. Striped and linear spaces get one node per disk at its
// own size, so disks of 100 and 200 give nodes of 100 and 200. Other levels get a single node of
// the smallest size, here 100, that holds both disks.
int PlanWholeOrPrimary(const SPACE_DISK_INIT *request, int type, int version, tarv::SpacePlanOwner &plan)
{
    if (request->pRaidLevel == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    SPACE_DISK_SIZE *raw = nullptr;
    const int count = TARVSpaceDiskSizeEnum(request->pDisks, version, &raw);
    // The owner takes the array before the count is tested, so it is freed on the error path as
    // well.
    tarv::MallocPtr<SPACE_DISK_SIZE[]> sizes(raw);
    if (count < 0) {
        TARV_LOG(LOG_ERR, "Failed to enum disk size");
        return -1;
    }
    int partNo = 0;
    if (type == SPACE_DATA_PARTITION_PRIMARY) {
        // A primary data partition is number 3, the same number that the layout reader maps to
        // slot 0.
        partNo = 3;
    } else if (type == SPACE_DATA_PARTITION_NONE) {
        // The value -1 marks a node that stands for a whole disk and not for a partition.
        partNo = -1;
    } else {
        TARV_LOG(LOG_ERR, "unsupported partition type: %d", type);
        return -1;
    }
    SPACE_PARTITION_LIST *last = nullptr;
    // Ownership moves to the chain as soon as a node is appended. The per-disk loop therefore
    // appends before it adds the disk, and a failed add still frees the node.
    auto append = [&](SPACE_PARTITION_LIST *node) {
        if (last == nullptr)
            plan.reset(node);
        else
            last->next = node;
        last = node;
    };
    const RAID_LEVEL level = *request->pRaidLevel;
    if (level == RAID_LEVEL_RAID0 || level == RAID_LEVEL_LINEAR) {
        for (int i = 0; i < count; ++i) {
            SPACE_PARTITION_LIST *node = NewNode(partNo, sizes[i].ullUnallocSize);
            if (node == nullptr)
                return -1;
            append(node);
            if (!AddDisk(node, sizes[i].szDiskPath))
                return -1;
        }
        return 0;
    }
    // The partition type serves as the kind here, so it decides whether free room or full disk
    // size is returned.
    const uint64_t smallest = SpaceDiskDataSmallestUnallocGet(type, sizes.get(), count);
    if (smallest == 0) {
        TARV_LOG(LOG_ERR, "failed to get smallest size of disks");
        return -1;
    }
    SPACE_PARTITION_LIST *node = NewNode(partNo, smallest);
    if (node == nullptr)
        return -1;
    append(node);
    for (int i = 0; i < count; ++i)
        if (!AddDisk(node, sizes[i].szDiskPath))
            return -1;
    return 0;
}

// Plans a hybrid space from scratch: there are no own disks, and the slices start at 5, the first
// logical partition number.
int PlanNewHybrid(const SPACE_DISK_INIT *request, int version, tarv::SpacePlanOwner &plan)
{
    SPACE_DISK_SIZE *raw = nullptr;
    const int count = TARVSpaceDiskSizeEnum(request->pDisks, version, &raw);
    tarv::MallocPtr<SPACE_DISK_SIZE[]> sizes(raw);
    if (count < 0) {
        TARV_LOG(LOG_ERR, "Failed to enum disk size: %d", count);
        return -1;
    }
    SPACE_PARTITION_LIST *out = nullptr;
    SPACE_HYBRID_PLAN hybrid{5, request->redundantDiskCount, 0, count, nullptr, sizes.get(), &out, version};
    const int rc = SpaceDiskDataPartitionPlanHybrid(&hybrid);
    // The list is taken over before the result is tested, so nothing is lost if the planner
    // failed.
    plan.reset(out);
    if (rc != 0) {
        TARV_LOG(LOG_ERR, "Failed to decide logical partition from free space, disk count=%d", count);
        return -1;
    }
    return 0;
}

// Plans disks that join an existing space in two steps: the new disks first copy the partitions
// that the space already has, and for hybrid spaces the room behind them is then cut into further
// slices. Those new slices can also lie on the space's own disks.
int PlanJoinHybrid(const SPACE_DISK_INIT *request, int version, tarv::SpacePlanOwner &plan)
{
    const SPACE_INFO *space = request->pSpace;
    SPACE_PARTITION *rawParts = nullptr;
    const int partCount = TARVSpaceDiskDataPartitionLayoutGet(space, &rawParts);
    tarv::MallocPtr<SPACE_PARTITION[]> parts(rawParts);
    if (partCount <= 0) {
        TARV_LOG(LOG_ERR, "Failed to get partition layout of '%s'", space->szDevPath);
        return -1;
    }
    for (int i = 0; i < partCount; ++i)
        TARV_LOG(LOG_DEBUG, "PartNo: %d, PartSize: %llu", parts[i].partNo,
                 static_cast<unsigned long long>(parts[i].ullSize));
    SPACE_DISK_SIZE *rawNew = nullptr;
    const int newCount = TARVSpaceDiskSizeEnum(request->pDisks, version, &rawNew);
    tarv::MallocPtr<SPACE_DISK_SIZE[]> newDisks(rawNew);
    if (newCount < 0) {
        TARV_LOG(LOG_ERR, "Failed to enum disk size");
        return -1;
    }
    for (int i = 0; i < newCount; ++i)
        TARV_LOG(LOG_DEBUG, "disk path: %s, disk size: %llu", newDisks[i].szDiskPath,
                 static_cast<unsigned long long>(newDisks[i].ullDiskSize));

    // The new disks first receive the space's partitions where they reach their ends.
    SPACE_PARTITION_LIST *last = nullptr;
    for (int p = 0; p < partCount; ++p) {
        // The layout reader leaves number 0 in slots that no array filled.
        if (parts[p].partNo == 0)
            continue;
        tarv::SpacePlanOwner node(NewNode(parts[p].partNo, parts[p].ullSize));
        if (!node)
            return -1;
        for (int i = 0; i < newCount; ++i) {
            SPACE_DISK_SIZE &d = newDisks[i];
            // The end is the last sector used, so a disk fits only if its usable size is greater.
            // With an end of 199, a disk of 300 fits and has 300 - 199 - 1 = 100 sectors left,
            // while one of 199 does not fit.
            if (d.ullUsableSize > parts[p].ullEnd) {
                if (!AddDisk(node.get(), d.szDiskPath))
                    return -1;
                // Each partition overwrites the value of the one before, so after the loop it
                // holds the room behind the last partition.
                d.ullUnallocSize = d.ullUsableSize - parts[p].ullEnd - 1;
            } else {
                // A disk that is too short for this partition offers no room unless a later
                // partition sets it again, so it cannot get slices numbered after ones that it
                // lacks.
                d.ullUnallocSize = 0;
            }
        }
        // No new disk reaches the end of this partition, so the node is freed here and the plan
        // has no entry for it.
        if (node->pDisks->nItem == 0)
            continue;
        TARV_LOG(LOG_DEBUG, "part no: %d, PartSize: %llu", node->partNo, static_cast<unsigned long long>(node->ullSize));
        for (int i = 0; i < node->pDisks->nItem; ++i)
            TARV_LOG(LOG_DEBUG, "disk: %s", TLIBCSzListGet(node->pDisks, i));
        SPACE_PARTITION_LIST *raw = node.release();
        if (last == nullptr)
            plan.reset(raw);
        else
            last->next = raw;
        last = raw;
    }
    if (!plan)
        TARV_LOG(LOG_ERR, "null partlist");

    // The space's own disks offer the room after its last partition.
    const SPACE_PARTITION &lastPart = parts[partCount - 1];
    tarv::ListOwner spaceList(TLIBCSzListAlloc(512));
    if (spaceList.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc space disks, errno=0x%X", TLIBCErrGet());
        return -1;
    }
    // The space's own disks are listed separately, because the request holds only the joining
    // ones.
    if (TARVSpaceDiskEnum(space, spaceList.addr()) < 0) {
        TARV_LOG(LOG_ERR, "Failed to enum disk of space '%s'", space->szDevPath);
        return -1;
    }
    SPACE_DISK_SIZE *rawSpace = nullptr;
    const int spaceCount = TARVSpaceDiskSizeEnum(spaceList.p, version, &rawSpace);
    tarv::MallocPtr<SPACE_DISK_SIZE[]> spaceDisks(rawSpace);
    if (spaceCount < 0) {
        TARV_LOG(LOG_ERR, "Failed to enum disk size");
        return -1;
    }
    for (int i = 0; i < spaceCount; ++i) {
        SPACE_DISK_SIZE &d = spaceDisks[i];
        // The comparison comes before the subtraction because the sizes are unsigned: a disk that
        // ends at or before the last partition would otherwise wrap to a huge free room. A usable
        // size of 1000 and an end of 799 leave 200.
        d.ullUnallocSize = d.ullUsableSize > lastPart.ullEnd + 1 ? d.ullUsableSize - lastPart.ullEnd - 1 : 0;
        TARV_LOG(LOG_DEBUG, "disk path: %s, unalloc sectors: %llu", d.szDiskPath,
                 static_cast<unsigned long long>(d.ullUnallocSize));
    }
    // Other spaces only copy their existing partitions to the new disks, and the room behind stays
    // unused.
    if (space->deviceType != SPACE_DEVICE_HYBRID)
        return 0;
    // Numbering goes on after the last partition of the space, so a space that ends with 6 gets
    // its first new slice as 7.
    const int start = lastPart.partNo + 1;
    TARV_LOG(LOG_DEBUG, "startPartNo: %d", start);
    SPACE_PARTITION_LIST *out = nullptr;
    SPACE_HYBRID_PLAN hybrid{start,           space->redundancy, spaceCount, newCount, spaceDisks.get(),
                             newDisks.get(), &out,              version};
    const int rc = SpaceDiskDataPartitionPlanHybrid(&hybrid);
    if (out != nullptr) {
        // With copied partitions the new slices go behind the last node, which keeps the numbers
        // rising as the logical creation expects. Without any, the slices become the whole plan.
        if (plan)
            TARVSpacePartitionListPush(&last, out);
        else
            plan.reset(out);
    }
    if (rc != 0) {
        TARV_LOG(LOG_ERR, "Failed to decide logical partition from unallocated space, disk count=%d",
                 spaceCount + newCount);
        return -1;
    }
    return 0;
}

}  // namespace

}  // namespace tarv::space

// Returns 0 with the plan and its type, or -1 on failure. On success the caller owns the list.
int TARVSpaceDiskDataPartitionPlan(const SPACE_DISK_INIT *request, SPACE_PARTITION_LIST **ppPlan, int *pType)
{
    using namespace tarv::space;
    if (request == nullptr || request->pDisks == nullptr || request->pDisks->nItem <= 0 || ppPlan == nullptr ||
        pType == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int type = 0;
    // The type is fixed before any disk is measured, since it selects the planner and tells the
    // caller how to create the partitions.
    if (TARVSpaceDiskDataPartitionTypeGet(request->deviceType, request->pMdNo, &type) != 0) {
        TARV_LOG(LOG_ERR, "Failed to get disk data partition type");
        return -1;
    }
    int version = 0;
    if (LayoutVersion(request, &version) != 0)
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        tarv::SpacePlanOwner plan;
        int rc = -1;
        switch (type) {
        case SPACE_DATA_PARTITION_PRIMARY:
        case SPACE_DATA_PARTITION_NONE:
            rc = PlanWholeOrPrimary(request, type, version, plan);
            break;
        case SPACE_DATA_PARTITION_LOGICAL:
            // A request without a space asks for a new hybrid one; with a space, its present
            // layout has to be matched first.
            rc = request->pSpace == nullptr ? PlanNewHybrid(request, version, plan)
                                            : PlanJoinHybrid(request, version, plan);
            break;
        default:
            break;
        }
        // The outputs are written only behind this check, so a failure leaves them unchanged.
        // Success can still deliver a null plan if a hybrid layout had no room for a slice.
        if (rc != 0) {
            TARV_LOG(LOG_ERR, "failed to decide partition layout: %d", type);
            return -1;
        }
        *ppPlan = plan.release();
        *pType = type;
        return 0;
    });
}
