// Rebuilds of an indexed cache (users, groups) killed at random points, and what a whole
// set is: one harness for the kill tests of every such cache. Header-only test support.
#ifndef TARV_TESTS_SUPPORT_CACHE_KILL_H
#define TARV_TESTS_SUPPORT_CACHE_KILL_H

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

#include "random_kill.h"
#include "tarv/bdb.h"
#include "tarv_test.h"

namespace tarvtest {

// A stored text without its NUL.
inline std::string StoredText(const void *p, int cb)
{
    std::string s(static_cast<const char *>(p), static_cast<size_t>(cb));
    if (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

// Every ordinary record of a file, key to value, without their NULs.
inline std::multimap<std::string, std::string> Records(TLIBBDB *db)
{
    std::multimap<std::string, std::string> out;
    TLIBCBdbCursorSetType(db, TLIB_BDB_CURSOR_FIRST);
    void *key = nullptr, *value = nullptr;
    int cbKey = 0, cbValue = 0;
    while (TLIBCBdbCursorGet(db, 1, &key, &cbKey, &value, &cbValue) == 0) {
        out.emplace(StoredText(key, cbKey), StoredText(value, cbValue));
        TLIBCBdbCursorSetType(db, TLIB_BDB_CURSOR_NEXT);
    }
    TLIBCBdbFree(key);
    TLIBCBdbFree(value);
    return out;
}

// What keeps a name file ("name:x:id:...") and its id index from being one build: a name
// the index does not reach by its id, an id that leads to no such name. The names into
// names, each one's id into idOf. word is "uid", thing "user".
inline std::string IndexFaults(TLIBBDB *nameDb, TLIBBDB *idDb, const std::string &word, const std::string &thing,
                               std::set<std::string> *names, std::map<std::string, std::string> *idOf)
{
    std::string faults;
    for (const auto &[name, line] : Records(nameDb)) {
        const size_t c2 = line.find(':', line.find(':') + 1);
        (*idOf)[name] = line.substr(c2 + 1, line.find(':', c2 + 1) - c2 - 1);
        names->insert(name);
    }
    std::multimap<std::string, std::string> byId;
    for (const auto &[key, name] : Records(idDb))
        byId.emplace(std::to_string(std::stoul(key)), name);
    for (const auto &[name, id] : *idOf) {
        bool found = false;
        for (auto [it, end] = byId.equal_range(id); it != end; ++it)
            found = found || it->second == name;
        if (!found)
            faults += name + " not found by " + word + " " + id + "; ";
    }
    for (const auto &[id, name] : byId)
        if (!idOf->contains(name) || idOf->at(name) != id)
            faults += word + " " + id + " leads to no " + thing + " " + name + "; ";
    return faults;
}

// One cache as the harness drives it.
template <class Db>
struct CacheKill {
    const char *what;     // "user", as printed
    const char *base;     // the cache's base name
    const char *tmpBase;  // where its rebuilds build
    std::string watched;  // the file whose replacement starts the renames
    Db *(*open)();
    int (*openFiles)(Db **, const char *);
    void (*close)(Db *);
    int (*rebuild)();
    // What keeps a set from being one build; empty for a whole set. The names into names.
    std::string (*faults)(Db *, std::set<std::string> *);
    // Writes generation n of the sources, whose names are those given.
    void (*writeGeneration)(int n, time_t base);
    std::set<std::string> (*generationNames)(int n);

    std::set<std::string> Temporaries() const
    {
        const std::string prefix = std::string(tmpBase).substr(5) + ".";  // without "/tmp/"
        const std::vector<std::string> names = NamesWithPrefix("/tmp", prefix);
        return {names.begin(), names.end()};
    }
};

// Kills that many rebuilds of the cache at random points after a first whole build: the
// next open always ends with one whole, current build. Counts what each kill left.
template <class Db>
void ExpectKilledRebuildsLeaveWholeSets(const CacheKill<Db> &c, int shard, int kills)
{
    const time_t base = time(nullptr) - 100000;
    int gen = 0;
    c.writeGeneration(gen, base);
    Db *first = c.open();
    ASSERT_NE(first, nullptr);
    c.close(first);

    RandomKiller killer([&c] { c.rebuild(); }, c.watched, 116u + static_cast<unsigned>(shard));
    killer.Calibrate();
    const auto started = std::chrono::steady_clock::now();
    int killed = 0, attempts = 0, mixedOnDisk = 0, mixedAfterOpen = 0, notCurrent = 0;
    // A kill lands only while the rebuild still runs; on a machine as loaded as CI's two
    // cores the child may end first more often, so the attempts have room to spare.
    while (killed < kills && attempts < 10 * kills) {
        ++attempts;
        c.writeGeneration(++gen, base);
        if (!killer.KillOnce())
            continue;
        ++killed;
        // What the kill left, read as it lies.
        Db *raw = nullptr;
        std::set<std::string> ignored;
        if (c.openFiles(&raw, c.base) == 0 && !c.faults(raw, &ignored).empty())
            ++mixedOnDisk;
        c.close(raw);
        // What the next reader gets.
        Db *db = c.open();
        ASSERT_NE(db, nullptr) << "kill " << killed;
        std::set<std::string> names;
        const std::string faults = c.faults(db, &names);
        c.close(db);
        if (!faults.empty()) {
            ++mixedAfterOpen;
            ADD_FAILURE() << "kill " << killed << ": " << faults;
        }
        if (names != c.generationNames(gen))
            ++notCurrent;
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    printf("%s rebuilds, shard %d: %d kills in %d attempts (%.1f s), %d left files of two "
           "builds, %d mixed after the next open, %d not current, %zu temporaries before the last build\n",
           c.what, shard, killed, attempts, seconds, mixedOnDisk, mixedAfterOpen, notCurrent, c.Temporaries().size());
    EXPECT_EQ(killed, kills);
    EXPECT_EQ(mixedAfterOpen, 0);
    EXPECT_EQ(notCurrent, 0);
}

// The next build removes the temporaries of killed builds, and only those: a build still at
// work (a live process) keeps its own, and so does a name no build makes.
template <class Db>
void ExpectStaleTemporariesGo(const CacheKill<Db> &c, const char *deadSuffix, const char *liveSuffix,
                              const char *otherSuffix = nullptr)
{
    pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    waitpid(dead, nullptr, 0);
    pid_t live = fork();
    if (live == 0) {
        pause();
        _exit(0);
    }
    const std::string deadTemp = std::string(c.tmpBase) + "." + std::to_string(dead) + deadSuffix;
    const std::string liveTemp = std::string(c.tmpBase) + "." + std::to_string(live) + liveSuffix;
    std::set<std::string> kept = {liveTemp.substr(5)};
    std::vector<std::string> planted = {deadTemp, liveTemp};
    std::string otherTemp;
    if (otherSuffix != nullptr) {
        otherTemp = std::string(c.tmpBase) + "." + std::to_string(dead) + otherSuffix;
        kept.insert(otherTemp.substr(5));
        planted.push_back(otherTemp);
    }
    for (const std::string &p : planted)
        WriteFile(p, "torn");
    ASSERT_EQ(c.rebuild(), 0);
    EXPECT_EQ(c.Temporaries(), kept) << "a live build's files and names no build makes stay";
    kill(live, SIGKILL);
    waitpid(live, nullptr, 0);
    if (!otherTemp.empty())
        unlink(otherTemp.c_str());
    ASSERT_EQ(c.rebuild(), 0);
    EXPECT_TRUE(c.Temporaries().empty());
}

}  // namespace tarvtest

#endif
