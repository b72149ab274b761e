// Disks of the appliance's names on sparse loop devices, the partitioning stand-in's
// table model and hand-built space records, for the planners and the checks that read
// disk sizes and partition positions.
#ifndef TARV_TESTS_SPACE_PLAN_FIXTURE_H
#define TARV_TESTS_SPACE_PLAN_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../disk/disk_fixture.h"
#include "../partition/sfdisk_standin.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace plantest {

// The system reserve of layout version 7, the one the sandbox reports.
inline constexpr uint64_t kReserve7 = 9437184;

// The pushes go through the address of l, so the pointer to keep is the one returned after the
// last push. The caller owns it and can hand it to a ListPtr.
inline TLIBSZLIST *List(const std::vector<std::string> &items)
{
    TLIBSZLIST *l = TLIBCSzListAlloc(128);
    for (const auto &i : items)
        TLIBCSzListPush(&l, i.c_str());
    return l;
}

inline std::vector<std::string> Items(TLIBSZLIST *list) { return disktest::Items(list); }

struct ListFree {
    void operator()(TLIBSZLIST *l) const { TLIBCSzListFree(l); }
};
using ListPtr = std::unique_ptr<TLIBSZLIST, ListFree>;

struct SpaceFree {
    void operator()(SPACE_INFO *s) const { TARVSpaceInfoListFree(s); }
};
using SpacePtr = std::unique_ptr<SPACE_INFO, SpaceFree>;

struct Member {
    std::string path;
    // Naming only a path gives a healthy member; a failed one must name its status.
    int status = RAID_DISK_NORMAL;
};

// A negative raidDisks means as many slots as members, and a larger number makes a degraded array:
// two members with raidDisks 3 leave one slot empty. activeDisks is counted from the members, so
// three members of which one has failed give raidDisks 3 and activeDisks 2.
inline RAID_INFO *Raid(int mdNo, RAID_LEVEL level, const std::vector<Member> &members, int raidDisks = -1,
                       int status = RAID_STATUS_NORMAL, uint64_t memberBytes = 0)
{
    RAID_INFO *r = TARVRaidInfoAlloc();
    r->mdNo = mdNo;
    snprintf(r->szPath, sizeof(r->szPath), "/dev/md%d", mdNo);
    r->level = level;
    r->status = status;
    r->ullMemberSize = memberBytes;
    r->raidDisks = raidDisks < 0 ? static_cast<int>(members.size()) : raidDisks;
    r->activeDisks = 0;
    // The push puts a member first: pushed last to first, the list reads in order.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        const Member &m = *it;
        RAID_DISK_LIST *d = TARVRaidDiskListAlloc();
        snprintf(d->szPath, sizeof(d->szPath), "%s", m.path.c_str());
        d->status = m.status;
        if (m.status == RAID_DISK_NORMAL)
            ++r->activeDisks;
        TARVRaidDiskListPush(&r->pMembers, d);
    }
    return r;
}

inline SPACE_INFO *Space(int deviceType, const std::vector<RAID_INFO *> &raids, int redundancy = 1, int status = 0)
{
    SPACE_INFO *s = TARVSpaceInfoAlloc();
    snprintf(s->szDevPath, sizeof(s->szDevPath), "/dev/vg1");
    snprintf(s->szRefPath, sizeof(s->szRefPath), "/volume1");
    s->deviceType = deviceType;
    s->spaceType = SPACE_TYPE_VOLUME;
    s->redundancy = redundancy;
    s->status = status;
    for (RAID_INFO *r : raids)
        TARVRaidListPush(&s->pRaidList, r);
    // The count goes on the node that heads the list after the last push. Without arrays the list
    // stays null and there is nothing to set.
    if (s->pRaidList != nullptr)
        s->pRaidList->refCount = 1;
    return s;
}

// A disk of the appliance's name, sectors long.
inline std::unique_ptr<tarvtest::LoopDevice> Disk(const std::string &name, uint64_t sectors)
{
    // LoopDevice takes its size in bytes: 2048 sectors make 1048576.
    return std::make_unique<tarvtest::LoopDevice>(sectors * 512, "/dev/" + name);
}

struct PlanFree {
    void operator()(SPACE_PARTITION_LIST *p) const { TARVSpaceDiskPartitionPlanFree(p); }
};
using PlanPtr = std::unique_ptr<SPACE_PARTITION_LIST, PlanFree>;

// A plan node as (number, size, disks).
struct Node {
    int partNo;
    uint64_t size;
    std::vector<std::string> disks;
    // The disks are compared in order, so a node on sda and sdb differs from one on sdb and sda.
    bool operator==(const Node &o) const { return partNo == o.partNo && size == o.size && disks == o.disks; }
};
// GoogleTest uses this to print a node when a comparison fails, for example {5, 2048, sda sdb}.
inline std::ostream &operator<<(std::ostream &os, const Node &n)
{
    os << "{" << n.partNo << ", " << n.size << ",";
    for (const auto &d : n.disks)
        os << " " << d;
    return os << "}";
}

// Copies the plan into plain values that outlive it and can be compared with a literal list. A
// null plan gives an empty vector, and the plan stays with the caller.
inline std::vector<Node> Nodes(const SPACE_PARTITION_LIST *plan)
{
    std::vector<Node> out;
    for (; plan != nullptr; plan = plan->next)
        out.push_back({plan->partNo, plan->ullSize, Items(plan->pDisks)});
    return out;
}

inline SPACE_PARTITION_LIST *MakeNode(int partNo, uint64_t size, const std::vector<std::string> &disks)
{
    SPACE_PARTITION_LIST *n = TARVSpacePartitionListAlloc();
    n->partNo = partNo;
    n->ullSize = size;
    for (const auto &d : disks)
        TLIBCSzListPush(&n->pDisks, d.c_str());
    return n;
}

// An empty vector gives a null plan. Otherwise the caller owns the result, which a PlanPtr can
// free.
inline SPACE_PARTITION_LIST *MakePlan(const std::vector<Node> &nodes)
{
    SPACE_PARTITION_LIST *plan = nullptr;
    for (const auto &n : nodes)
        TARVSpacePartitionListPush(&plan, MakeNode(n.partNo, n.size, n.disks));
    return plan;
}

// The factory defaults, the RAID-support answer and the partitioning stand-in.
class PlanDisks : public ::testing::Test {
protected:
    // Differs from SetUp() in case only. GoogleTest calls SetUp() before each test, which answers
    // "yes" to RAID support; a test for the other answer calls Setup(false) itself, which installs
    // "no" in its place.
    void Setup(bool raid)
    {
        disktest::WriteDefaults();
        tarvtest::InstallStandIn("/bin/get_key_value", raid ? "yes\n" : "no\n");
        sfdisk_ = sfdisktest::Install();
    }
    void SetUp() override { Setup(true); }
    tarvtest::StandIn sfdisk_{""};
};

}  // namespace plantest

#endif
