// Rebuilds of the user cache killed at random points: the next open always ends with one
// whole, current build whose indexes agree, and the next build leaves no temporaries of
// the killed ones behind (a live build's are kept).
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

#include "account_fixture.h"
#include "random_kill.h"
#include "tarv/bdb.h"
#include "tarv/user.h"
#include "tarv_test.h"

namespace {

// 1,000 kills in all: 500 of user rebuilds and 500 of group rebuilds, in shards that run
// side by side, each in a sandbox of its own and with a seed of its own.
constexpr int kShards = 10;
constexpr int kKills = 500 / kShards;
constexpr int kUsersPerBuild = 4;

// Generation n of the account sources: users and uids of its own, so that files of two
// builds disagree. The Samba password and privilege files never change, so that no sync
// time can tell an old uid or privilege file from a new one.
void WriteGeneration(int n, time_t base)
{
    std::string passwd = "root:x:0:0:root:/root:/bin/sh\n", shadow = "root:!:19000:0:99999:7:::\n", misc;
    for (int k = 0; k < kUsersPerBuild; ++k) {
        const std::string name = "g" + std::to_string(n) + "u" + std::to_string(k);
        passwd += name + ":x:" + std::to_string(2000 + n * kUsersPerBuild + k) + ":100::/home/" + name + ":/bin/sh\n";
        shadow += name + ":$1$s$h:19000:0:99999:7:::\n";
        misc += name + ":5:x\n";
    }
    tarvtest::WriteFile("/etc/passwd", passwd);
    tarvtest::WriteFile("/etc/shadow", shadow, 0600);
    tarvtest::WriteFile("/etc/tarvuser.conf", misc);
    for (const char *p : {"/etc/passwd", "/etc/shadow", "/etc/tarvuser.conf"})
        accounts::SetMtime(p, base + n);
}

std::set<std::string> GenerationNames(int n)
{
    std::set<std::string> names = {"ROOT"};
    for (int k = 0; k < kUsersPerBuild; ++k)
        names.insert("G" + std::to_string(n) + "U" + std::to_string(k));
    return names;
}

std::string Text(const void *p, int cb)
{
    std::string s(static_cast<const char *>(p), static_cast<size_t>(cb));
    if (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

// Every ordinary record of a file, key to value, without their NULs.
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

// What keeps a set from being one build: a user of any index that another index does not
// reach (by name, by uid, in the shadow and misc files). Empty for a whole set; the user
// names into names.
std::string Faults(TARVUSERDB *db, std::set<std::string> *names)
{
    for (TLIBBDB *file : db->pDb)
        if (file == nullptr)
            return "a file is missing";
    std::string faults;
    std::map<std::string, std::string> uidOf;
    for (const auto &[name, line] : Records(db->pDb[TARV_USER_DB_NAME])) {
        const size_t c2 = line.find(':', line.find(':') + 1);
        uidOf[name] = line.substr(c2 + 1, line.find(':', c2 + 1) - c2 - 1);
        names->insert(name);
    }
    std::multimap<std::string, std::string> byUid;
    for (const auto &[key, name] : Records(db->pDb[TARV_USER_DB_UID]))
        byUid.emplace(std::to_string(std::stoul(key)), name);
    for (const auto &[name, uid] : uidOf) {
        bool found = false;
        for (auto [it, end] = byUid.equal_range(uid); it != end; ++it)
            found = found || it->second == name;
        if (!found)
            faults += name + " not found by uid " + uid + "; ";
    }
    for (const auto &[uid, name] : byUid)
        if (!uidOf.contains(name) || uidOf[name] != uid)
            faults += "uid " + uid + " leads to no user " + name + "; ";
    for (const TARV_USER_DB_FILE f : {TARV_USER_DB_SHADOW, TARV_USER_DB_MISC}) {
        std::set<std::string> keys;
        for (const auto &[key, value] : Records(db->pDb[f]))
            keys.insert(key);
        for (const std::string &name : *names)
            if (!keys.contains(name) && !(f == TARV_USER_DB_MISC && name == "ROOT"))
                faults += name + " missing in file " + std::to_string(f) + "; ";
        for (const std::string &key : keys)
            if (!uidOf.contains(key))
                faults += key + " of file " + std::to_string(f) + " is no user; ";
    }
    return faults;
}

std::set<std::string> Temporaries()
{
    const std::vector<std::string> names = tarvtest::NamesWithPrefix("/tmp", ".db.user.tmp.");
    return {names.begin(), names.end()};
}

class UserDbKill : public ::testing::TestWithParam<int> {};

TEST_P(UserDbKill, KilledRebuildsLeaveNeitherMixedSetsNorTemporaries)
{
    accounts::Write();
    tarvtest::WriteFile("/etc/tarvinfo.conf", "ldapbinded=\"no\"\n");
    const time_t base = time(nullptr) - 100000;
    int gen = 0;
    WriteGeneration(gen, base);
    TARVUSERDB *first = TARVUserDBOpen();
    ASSERT_NE(first, nullptr);
    TARVUserDBClose(first);

    tarvtest::RandomKiller killer([] { TARVUserDBRebuild(); }, accounts::CachePath(".name.3827"),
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
        // What the kill left, read as it lies.
        TARVUSERDB *raw = nullptr;
        std::set<std::string> ignored;
        if (UserDBOpenFiles(&raw, TARV_USER_DB_BASE) == 0 && !Faults(raw, &ignored).empty())
            ++mixedOnDisk;
        TARVUserDBClose(raw);
        // What the next reader gets.
        TARVUSERDB *db = TARVUserDBOpen();
        ASSERT_NE(db, nullptr) << "kill " << kills;
        std::set<std::string> names;
        const std::string faults = Faults(db, &names);
        TARVUserDBClose(db);
        if (!faults.empty()) {
            ++mixedAfterOpen;
            ADD_FAILURE() << "kill " << kills << ": " << faults;
        }
        if (names != GenerationNames(gen))
            ++notCurrent;
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    printf("user rebuilds, shard %d: %d kills in %d attempts (%.1f s), %d left files of two "
           "builds, %d mixed after the next open, %d not current, %zu temporaries before the last build\n",
           GetParam(), kills, attempts, seconds, mixedOnDisk, mixedAfterOpen, notCurrent, Temporaries().size());
    EXPECT_EQ(kills, kKills);
    EXPECT_EQ(mixedAfterOpen, 0);
    EXPECT_EQ(notCurrent, 0);

    // The next build removes the temporaries of killed builds, and only those: a build
    // still at work (a live process) keeps its own.
    pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    waitpid(dead, nullptr, 0);
    pid_t live = fork();
    if (live == 0) {
        pause();
        _exit(0);
    }
    const std::string deadTemp = std::string(TARV_USER_DB_TMP_BASE) + "." + std::to_string(dead) + ".uid.3827";
    const std::string liveTemp = std::string(TARV_USER_DB_TMP_BASE) + "." + std::to_string(live) + ".name.3827";
    const std::string otherTemp = std::string(TARV_USER_DB_TMP_BASE) + "." + std::to_string(dead) + ".other";
    for (const std::string &p : {deadTemp, liveTemp, otherTemp})
        tarvtest::WriteFile(p, "torn");
    ASSERT_EQ(TARVUserDBRebuild(), 0);
    EXPECT_EQ(Temporaries(), (std::set<std::string>{liveTemp.substr(5), otherTemp.substr(5)}))
        << "a live build's files and names no build makes stay";
    kill(live, SIGKILL);
    waitpid(live, nullptr, 0);
    unlink(otherTemp.c_str());
    ASSERT_EQ(TARVUserDBRebuild(), 0);
    EXPECT_TRUE(Temporaries().empty());
}

INSTANTIATE_TEST_SUITE_P(Shards, UserDbKill, ::testing::Range(0, kShards));

}  // namespace
