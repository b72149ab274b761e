// Rebuilds of the group cache killed at random points: the next open always ends with one
// whole, current build whose name and gid indexes agree, and the next build leaves no
// temporaries of the killed ones behind (a live build's are kept).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "cache_kill.h"
#include "group_fixture.h"
#include "tarv/bdb.h"
#include "tarv/group.h"
#include "tarv_test.h"

namespace {

// 1,000 kills in all: 500 of user rebuilds and 500 of group rebuilds, in shards that run
// side by side, each in a sandbox of its own and with a seed of its own.
constexpr int kShards = 10;
constexpr int kKills = 500 / kShards;
constexpr int kGroupsPerBuild = 4;

// Generation n of "/etc/group": groups and gids of its own, so that files of two builds
// disagree. The description file never changes, so that its sync time cannot tell an old
// description or gid file from a new one.
void WriteGeneration(int n, time_t base)
{
    std::string group = "root:x:0:\n";
    for (int k = 0; k < kGroupsPerBuild; ++k)
        group += "g" + std::to_string(n) + "k" + std::to_string(k) + ":x:" +
                 std::to_string(70000 + n * kGroupsPerBuild + k) + ":u1\n";
    tarvtest::WriteFile("/etc/group", group);
    accounts::SetMtime("/etc/group", base + n);
}

std::set<std::string> GenerationNames(int n)
{
    std::set<std::string> names = {"ROOT"};
    for (int k = 0; k < kGroupsPerBuild; ++k)
        names.insert("G" + std::to_string(n) + "K" + std::to_string(k));
    return names;
}

// What keeps a set from being one build: a group that the other index does not reach.
// Empty for a whole set; the group names into names.
std::string Faults(TARVGROUPDB *db, std::set<std::string> *names)
{
    for (TLIBBDB *file : db->pDb)
        if (file == nullptr)
            return "a file is missing";
    std::map<std::string, std::string> gidOf;
    return tarvtest::IndexFaults(db->pDb[TARV_GROUP_DB_NAME], db->pDb[TARV_GROUP_DB_ID], "gid", "group", names,
                                 &gidOf);
}

class GroupDbKill : public ::testing::TestWithParam<int> {};

TEST_P(GroupDbKill, KilledRebuildsLeaveNeitherMixedSetsNorTemporaries)
{
    groups::Write();
    tarvtest::WriteFile("/etc/tarvinfo.conf", "ldapbinded=\"no\"\n");
    const tarvtest::CacheKill<TARVGROUPDB> cache{"group",
                                                 TARV_GROUP_DB_BASE,
                                                 TARV_GROUP_DB_TMP_BASE,
                                                 groups::CachePath(".name.3827"),
                                                 TARVGroupDBOpen,
                                                 GroupDBOpenFiles,
                                                 TARVGroupDBClose,
                                                 TARVGroupDBRebuild,
                                                 Faults,
                                                 WriteGeneration,
                                                 GenerationNames};
    tarvtest::ExpectKilledRebuildsLeaveWholeSets(cache, GetParam(), kKills);
    if (HasFatalFailure())
        return;
    tarvtest::ExpectStaleTemporariesGo(cache, ".id.3827", ".desc.3827");
}

INSTANTIATE_TEST_SUITE_P(Shards, GroupDbKill, ::testing::Range(0, kShards));

}  // namespace
