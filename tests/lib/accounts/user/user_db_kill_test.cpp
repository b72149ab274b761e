// Rebuilds of the user cache killed at random points: the next open always ends with one
// whole, current build whose indexes agree, and the next build leaves no temporaries of
// the killed ones behind (a live build's are kept).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "account_fixture.h"
#include "cache_kill.h"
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

// What keeps a set from being one build: a user of any index that another index does not
// reach (by name, by uid, in the shadow and misc files). Empty for a whole set; the user
// names into names.
std::string Faults(TARVUSERDB *db, std::set<std::string> *names)
{
    for (TLIBBDB *file : db->pDb)
        if (file == nullptr)
            return "a file is missing";
    std::map<std::string, std::string> uidOf;
    std::string faults =
        tarvtest::IndexFaults(db->pDb[TARV_USER_DB_NAME], db->pDb[TARV_USER_DB_UID], "uid", "user", names, &uidOf);
    for (const TARV_USER_DB_FILE f : {TARV_USER_DB_SHADOW, TARV_USER_DB_MISC}) {
        std::set<std::string> keys;
        for (const auto &[key, value] : tarvtest::Records(db->pDb[f]))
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

class UserDbKill : public ::testing::TestWithParam<int> {};

TEST_P(UserDbKill, KilledRebuildsLeaveNeitherMixedSetsNorTemporaries)
{
    accounts::Write();
    tarvtest::WriteFile("/etc/tarvinfo.conf", "ldapbinded=\"no\"\n");
    const tarvtest::CacheKill<TARVUSERDB> cache{
        "user",         TARV_USER_DB_BASE, TARV_USER_DB_TMP_BASE, accounts::CachePath(".name.3827"),
        TARVUserDBOpen, UserDBOpenFiles,   TARVUserDBClose,       TARVUserDBRebuild,
        Faults,         WriteGeneration,   GenerationNames};
    tarvtest::ExpectKilledRebuildsLeaveWholeSets(cache, GetParam(), kKills);
    if (HasFatalFailure())
        return;
    tarvtest::ExpectStaleTemporariesGo(cache, ".uid.3827", ".name.3827", ".other");
}

INSTANTIATE_TEST_SUITE_P(Shards, UserDbKill, ::testing::Range(0, kShards));

}  // namespace
