// Rebuilds of the group cache killed at random points: the next open always ends with one
// whole, current build whose name and gid indexes agree, and the next build leaves no
// temporaries of the killed ones behind (a live build's are kept).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "group_fixture.h"
#include "random_kill.h"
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

std::string Text(const void *p, int cb)
{
    std::string s(static_cast<const char *>(p), static_cast<size_t>(cb));
    if (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

std::multimap<std::string, std::string> Records(TLIBBDB *db)
{
    std::multimap<std::string, std::string> out;
    TLIBCBdbCursorSetType(db, TLIB_BDB_CURSOR_FIRST);
    void *key = nullptr, *value = nullptr;
    int cbKey = 0, cbValue = 0;
    while (TLIBCBdbCursorGet(db, 1, &key, &cbKey, &value, &cbValue) == 0) {
        out.emplace(Text(key, cbKey), Text(value, cbValue));
        TLIBCBdbCursorSetType(db, TLIB_BDB_CURSOR_NEXT);
    }
    TLIBCBdbFree(key);
    TLIBCBdbFree(value);
    return out;
}

// What keeps a set from being one build: a group that the other index does not reach.
// Empty for a whole set; the group names into names.
std::string Faults(TARVGROUPDB *db, std::set<std::string> *names)
{
    for (TLIBBDB *file : db->pDb)
        if (file == nullptr)
            return "a file is missing";
    std::string faults;
    std::map<std::string, std::string> gidOf;
    for (const auto &[name, line] : Records(db->pDb[TARV_GROUP_DB_NAME])) {
        const size_t c2 = line.find(':', line.find(':') + 1);
        gidOf[name] = line.substr(c2 + 1, line.find(':', c2 + 1) - c2 - 1);
        names->insert(name);
    }
    std::multimap<std::string, std::string> byGid;
    for (const auto &[key, name] : Records(db->pDb[TARV_GROUP_DB_ID]))
        byGid.emplace(std::to_string(std::stoul(key)), name);
    for (const auto &[name, gid] : gidOf) {
        bool found = false;
        for (auto [it, end] = byGid.equal_range(gid); it != end; ++it)
            found = found || it->second == name;
        if (!found)
            faults += name + " not found by gid " + gid + "; ";
    }
    for (const auto &[gid, name] : byGid)
        if (!gidOf.contains(name) || gidOf[name] != gid)
            faults += "gid " + gid + " leads to no group " + name + "; ";
    return faults;
}

std::set<std::string> Temporaries()
{
    const std::vector<std::string> names = tarvtest::NamesWithPrefix("/tmp", ".db.group.tmp.");
    return {names.begin(), names.end()};
}

class GroupDbKill : public ::testing::TestWithParam<int> {};

TEST_P(GroupDbKill, KilledRebuildsLeaveNeitherMixedSetsNorTemporaries)
{
    groups::Write();
    tarvtest::WriteFile("/etc/tarvinfo.conf", "ldapbinded=\"no\"\n");
    const time_t base = time(nullptr) - 100000;
    int gen = 0;
    WriteGeneration(gen, base);
    TARVGROUPDB *first = TARVGroupDBOpen();
    ASSERT_NE(first, nullptr);
    TARVGroupDBClose(first);

    tarvtest::RandomKiller killer([] { TARVGroupDBRebuild(); }, groups::CachePath(".name.3827"),
                                  116u + static_cast<unsigned>(GetParam()));
    killer.Calibrate();
    const auto started = std::chrono::steady_clock::now();
    int kills = 0, attempts = 0, mixedOnDisk = 0, mixedAfterOpen = 0, notCurrent = 0;
    while (kills < kKills && attempts < 4 * kKills) {
        ++attempts;
        WriteGeneration(++gen, base);
        if (!killer.KillOnce())
            continue;
        ++kills;
        TARVGROUPDB *raw = nullptr;
        std::set<std::string> ignored;
        if (GroupDBOpenFiles(&raw, TARV_GROUP_DB_BASE) == 0 && !Faults(raw, &ignored).empty())
            ++mixedOnDisk;
        TARVGroupDBClose(raw);
        TARVGROUPDB *db = TARVGroupDBOpen();
        ASSERT_NE(db, nullptr) << "kill " << kills;
        std::set<std::string> names;
        const std::string faults = Faults(db, &names);
        TARVGroupDBClose(db);
        if (!faults.empty()) {
            ++mixedAfterOpen;
            ADD_FAILURE() << "kill " << kills << ": " << faults;
        }
        if (names != GenerationNames(gen))
            ++notCurrent;
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    printf("group rebuilds, shard %d: %d kills in %d attempts (%.1f s), %d left files of two "
           "builds, %d mixed after the next open, %d not current, %zu temporaries before the last build\n",
           GetParam(), kills, attempts, seconds, mixedOnDisk, mixedAfterOpen, notCurrent, Temporaries().size());
    EXPECT_EQ(kills, kKills);
    EXPECT_EQ(mixedAfterOpen, 0);
    EXPECT_EQ(notCurrent, 0);

    pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    waitpid(dead, nullptr, 0);
    pid_t live = fork();
    if (live == 0) {
        pause();
        _exit(0);
    }
    const std::string deadTemp = std::string(TARV_GROUP_DB_TMP_BASE) + "." + std::to_string(dead) + ".id.3827";
    const std::string liveTemp = std::string(TARV_GROUP_DB_TMP_BASE) + "." + std::to_string(live) + ".desc.3827";
    tarvtest::WriteFile(deadTemp, "torn");
    tarvtest::WriteFile(liveTemp, "torn");
    ASSERT_EQ(TARVGroupDBRebuild(), 0);
    EXPECT_EQ(Temporaries(), (std::set<std::string>{liveTemp.substr(5)}));
    kill(live, SIGKILL);
    waitpid(live, nullptr, 0);
    ASSERT_EQ(TARVGroupDBRebuild(), 0);
    EXPECT_TRUE(Temporaries().empty());
}

INSTANTIATE_TEST_SUITE_P(Shards, GroupDbKill, ::testing::Range(0, kShards));

}  // namespace
