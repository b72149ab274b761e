// The one engine behind the library's indexed caches of text files (users, groups, shares):
// a cache is a set of B-tree files at a base name, built from source files, checked
// against their times and rebuilt at a temporary name and renamed into place. A module
// describes its cache (files, sources, how a line becomes keys and values) and keeps only
// that and its record packing; opening, building, checking, rebuilding, the directory
// (LDAP) build and the sync-time bookkeeping live here. Internal to the library.
#ifndef TARV_LIB_BDB_INDEXED_CACHE_H
#define TARV_LIB_BDB_INDEXED_CACHE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bdb/cache.h"
#include "common/error_keep.h"
#include "common/guard.h"
#include "tarv/bdb.h"
#include "tarv/error.h"

namespace tarv::bdbcache {

struct CacheFile {
    int slot;            // its place in the module's handle
    const char *suffix;  // after the base name; "" for a cache of one file
    mode_t mode;         // the files that hold password hashes are root's alone
    bool duplicates;     // an index of ids, where two names may share one
};

// A source whose modification time the file in slot recorded when it was built.
struct FreshSource {
    const char *path;
    int slot;
};

// What a check does with a file left unopened at the open.
enum class UnopenedFile {
    kPass,     // this process may not read it: it is judged by the files it can read
    kRebuild,  // it is missing
    kRefused,  // a handle without it is a bad parameter
};

struct CacheSpec {
    const char *base;     // the cache itself; readers open it read-only
    const char *tmpBase;  // a rebuild builds at "<tmpBase>.<pid>"
    const char *what;     // "user db" in "... is still not ready after rebuild"
    const CacheFile *files;
    size_t count;             // in the order they are opened
    const int *renameOrder;   // positions in files in the order a rebuild renames them
    const FreshSource *fresh; // compared by a check, in order
    size_t freshCount;
    bool stamped = true;           // the files of one build carry one build stamp
    bool unreadableStays = false;  // a file this process may not read stays unopened
    bool rootWrites = false;       // root's handle on the cache may change records
    bool dropUntrusted = true;     // an untrusted file at the name goes at once, logged
    bool logAllocFailure = false;
    bool logRenameFailure = true;
    bool checkOnOpen = true;       // an open of a whole cache checks it as well
    bool notReadyIsOpenError = false;
    UnopenedFile unopened = UnopenedFile::kRebuild;
    const char *rebuildName = nullptr;   // logged when a check's rebuild fails
    const char *openFileName = nullptr;  // logged when a check's reopen fails
};

// The parts of the engine that do not depend on the module's handle type. Slots are the
// handle's array of files, in the slot order of the files.
int OpenSlots(const CacheSpec &spec, TLIBBDB **slots, const char *base);
int ReopenBuiltSlots(const CacheSpec &spec, TLIBBDB **slots, const char *base);
void CloseSlots(const CacheSpec &spec, TLIBBDB **slots);

enum class Verdict { kFresh, kRebuild, kReopen, kError };
Verdict CheckSlots(const CacheSpec &spec, TLIBBDB **slots);
bool WholeSlots(const CacheSpec &spec, TLIBBDB **slots);

// The rebuild around a build at a temporary base: buildAt builds there and closes (0 or -1).
int RebuildSet(const CacheSpec &spec, const std::function<int(const char *tmpBase)> &buildAt);

// A handle that cannot be allocated (0x0200); a cache still missing after its rebuild.
void AllocFailedLog(const CacheSpec &spec);
void NotReadyLog(const CacheSpec &spec);
// Logs the failed rebuild or reopen of a check, when the cache's description names it.
void LogRebuildFailed(const CacheSpec &spec);
void LogOpenFileFailed(const CacheSpec &spec);
// The answer to a set that keeps coming out of two builds; -1 when it is given up, else
// the caller builds once more.
int TwoBuilds(const CacheSpec &spec, int round);

// A module's cache over its handle type Db, whose slots() gives the array of files.
template <class Db>
class IndexedCache {
public:
    using BuildFn = int (*)(Db *);
    using ReopenFn = int (*)(Db **);
    using SlotsFn = TLIBBDB **(*)(Db *);

    constexpr IndexedCache(const CacheSpec &spec, BuildFn build, SlotsFn slots, ReopenFn reopen = nullptr)
        : spec_(spec), build_(build), slots_(slots), reopen_(reopen)
    {
    }

    const CacheSpec &Spec() const { return spec_; }

    // 0 every file opened, 1 one or more missing (a build target is always made anew; at
    // the cache's own name a missing file stays unopened), -1 error.
    int OpenFiles(Db **ppDb, const char *base) const
    {
        if (ppDb == nullptr || base == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        tarv::MallocPtr<Db> db(static_cast<Db *>(calloc(1, sizeof(Db))));
        if (!db) {
            AllocFailedLog(spec_);
            return -1;
        }
        // A failed open has closed what it opened; the caller's old handle goes either way.
        const int opened = OpenSlots(spec_, slots_(db.get()), base);
        Close(*ppDb);
        *ppDb = opened < 0 ? nullptr : db.release();
        return opened < 0 ? -1 : opened;
    }

    // 0 opened, 1 created and built, -1 error.
    int OpenFile(Db **ppDb, const char *base) const
    {
        if (ppDb == nullptr || base == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        Db *db = nullptr;
        const int opened = OpenFiles(&db, base);
        if (opened < 0)
            return -1;
        if (opened == 1 && (build_(db) != 0 || ReopenBuiltSlots(spec_, slots_(db), base) != 0)) {
            tarv::ErrorKeep keep;
            Close(db);
            return -1;
        }
        Close(*ppDb);
        *ppDb = db;
        return opened;
    }

    // The cache at its own name, rebuilt first when a file of it is missing.
    Db *Open() const
    {
        Db *db = nullptr;
        const int opened = OpenFiles(&db, spec_.base);
        if (opened < 0)
            return nullptr;
        if (opened == 0) {
            if (spec_.checkOnOpen)
                CheckAndRebuild(&db);
            return db;
        }
        Close(db);
        db = nullptr;
        Rebuild();
        const int again = OpenFiles(&db, spec_.base);
        if (again == 0) {
            // Another rebuild whose renames crossed this one's may have left two builds' files.
            if (!WholeSlots(spec_, slots_(db)))
                CheckAndRebuild(&db);
            return db;
        }
        if (again == 1) {
            NotReadyLog(spec_);
            Close(db);
        }
        return nullptr;
    }

    // 0 up to date, 1 rebuilt or reopened (the pointer then holds a new handle), -1 error.
    int CheckAndRebuild(Db **ppDb) const
    {
        if (ppDb == nullptr || *ppDb == nullptr ||
            (spec_.unopened == UnopenedFile::kRefused && slots_(*ppDb)[0] == nullptr)) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        switch (CheckSlots(spec_, slots_(*ppDb))) {
        case Verdict::kFresh:
            return 0;
        case Verdict::kRebuild:
            return RebuildAndReopen(ppDb, 1);
        case Verdict::kReopen:
            return Reopen(ppDb, 0);
        case Verdict::kError:
            break;
        }
        return -1;
    }

    // Builds at "<tmpBase>.<pid>" and renames the files into place, marking the replaced
    // ones deprecated; a failed rebuild removes its files.
    int Rebuild() const
    {
        return RebuildSet(spec_, [this](const char *tmpBase) {
            Db *tmp = nullptr;
            if (OpenFile(&tmp, tmpBase) < 0)
                return -1;
            Close(tmp);  // everything on file before it moves into place
            return 0;
        });
    }

    void Close(Db *db) const
    {
        if (db == nullptr)
            return;
        CloseSlots(spec_, slots_(db));
        free(db);
    }

private:
    // Rounds of rebuilding before a set that keeps coming out of two builds is given up:
    // only rebuilds of other processes whose renames cross this one's make it so.
    int Reopen(Db **ppDb, int round) const
    {
        if (reopen_ != nullptr) {
            if (reopen_(ppDb) != 0)
                return -1;
        } else if (OpenFile(ppDb, spec_.base) < 0) {
            LogOpenFileFailed(spec_);
            return -1;
        }
        if (!spec_.stamped || WholeSlots(spec_, slots_(*ppDb)))
            return 1;
        if (TwoBuilds(spec_, round) != 0)
            return -1;
        return RebuildAndReopen(ppDb, round + 1);
    }

    int RebuildAndReopen(Db **ppDb, int round) const
    {
        // The rebuild marks the files it replaces through handles of its own: this
        // handle may be read-only.
        if (Rebuild() != 0) {
            LogRebuildFailed(spec_);
            return -1;
        }
        return Reopen(ppDb, round);
    }

    const CacheSpec &spec_;
    BuildFn build_;
    SlotsFn slots_;
    ReopenFn reopen_;
};

// ---- The build: how source lines become keys and values ----

// Upper-cases name into buf; -1 when it fails or does not fit.
int UpperName(const char *name, char *buf, int cbBuf);

// Reads the next line with its newline; false at the end or on a read error.
bool NextLine(FILE *fp, tarv::MallocPtr<char> &line, size_t &cap, ssize_t &len);

// Keys and values are stored as text with their NUL.
int StoreText(TLIBBDB *db, const char *key, const std::string &value);

// A file of "name:x:id:..." lines (passwd, group): the upper-cased name keys the value
// made of the line, the id ("%016u") keys the upper-cased name in the index.
struct IdSource {
    const char *path;
    int upperCap;  // the upper-cased name's buffer, with its NUL
    // Called once the file is open; -1 fails the build.
    std::function<int()> begin;
    // The stored value of a line, given where its id field ends.
    std::function<int(const std::string &line, size_t idEnd, std::string *value)> value;
};
int BuildIdSource(const IdSource &src, TLIBBDB *nameDb, TLIBBDB *idDb);

// The next free id: the number of the marker "#$<marker>$<n>$" in the marker file when it
// lies in the range, else the largest id in the index; stored under key as a 32-bit
// little-endian value.
struct IdRange {
    const char *markerFile;
    const char *marker;
    long low, high;
    const char *key;
    int cbKey;
};
int BuildNextId(const IdRange &range, TLIBBDB *idDb);

// A file of "name<sep>..." lines: the upper-cased name keys the whole line.
struct LineSource {
    const char *path;
    char sep;
    int upperCap;
    const char *kind;      // "user" in "<path> format error, user name = <line>"
    bool secret;           // a line of a hash file is never logged
    bool logUpperFailure;  // logs a name that cannot be upper-cased
    const char *endLog;    // the text of a failed read to the end
};
int BuildLines(const LineSource &src, TLIBBDB *db);

// The directory's names, when the appliance is bound to one: "name:..." up to the last
// colon keys "name<suffix>"; the file's time is recorded.
struct LdapSource {
    const char *path;
    int upperCap;
    const char *suffix;      // the account fields a directory name gets
    const char *openErrno;   // "" or "errno=" before the reason of a failed open
    const char *emptyLog;    // logged when the file names nobody
};
int BuildLdap(const LdapSource &src, TLIBBDB *nameDb);

// One step of a build. A directory step may fail without failing the build: it logs its
// error record and files an event instead.
struct BuildStep {
    const char *name;  // "UserDBPasswdBuild" in "UserDBPasswdBuild() failed! ..."
    std::function<int()> run;
    const char *directoryErr = nullptr;  // "TarvErr=" or "" for a directory step
};
// Runs the steps with root's rights and stamps the files of the set (when stamped).
int RunBuild(const CacheSpec &spec, TLIBBDB *const *slots, const BuildStep *steps, size_t count);

// ---- Sync-time bookkeeping ----

// Records a source's time in one file. 0, or -1 logged.
int RecordSyncTime(TLIBBDB *db, int mtime);

// Each source's time into the files that are built from it.
struct SyncSource {
    const char *path;
    int slots[2];
    int count;
};
int RecordSourceTimes(TLIBBDB *const *slots, size_t slotCount, const SyncSource *sources, size_t count);

// ---- Lookups ----

// The value of a key as stored (trailing NUL kept). 0, or -1 with the database's error
// record (0x0300 for a file this process may not open).
int GetStored(TLIBBDB *db, const void *key, int cbKey, std::string *out);

// 1 when the key exists, or the length of its stored name copied into szBuf; 0 with
// notFound as the error when it does not.
int StoredNameLookup(TLIBBDB *db, const char *key, int cbKey, int notFound, char *szBuf, int cbBuf);

}  // namespace tarv::bdbcache

#endif
