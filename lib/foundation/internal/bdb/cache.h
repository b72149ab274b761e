// The one mechanism behind the library's caches of text files (users, groups, shares):
// which file at a cache name is trusted, how a build target is made, how a holder sees
// that its file was replaced, and the root rights a build needs. Internal to the library.
#ifndef TARV_LIB_BDB_CACHE_H
#define TARV_LIB_BDB_CACHE_H

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tarv/bdb.h"

namespace tarv::bdbcache {

// A cache file counts only when it is a regular file of root's that nobody else may
// write; /tmp is sticky, so nobody else can replace such a file either.
bool IsTrustedCacheFile(const std::string &path);

// A build target starts empty: whatever stood at its name (a leftover of a crash or a
// reused pid, a planted link) goes, and the file is made anew (O_EXCL, never following a
// link) with its final mode before the B-tree library sees it. The new database is open
// read-write and marked not deprecated; NULL with the error record set on failure.
TLIBBDB *CreateFresh(const std::string &path, mode_t mode, bool duplicates);

// A handle whose file is no longer the one at its name was replaced by a rebuild. The
// B-tree library keeps pages it has read, so a mark written by another process on the
// same file may not show through the handle: the file's identity always does.
bool Replaced(TLIBBDB *db, const std::string &path);

// Every file of one build carries the same build stamp, a bookkeeping record, so that an
// open can tell a set whose rebuild was cut off between two of its renames (files of two
// builds side by side: a user found by name and not by uid) from a whole one.
inline constexpr char kBuildStampKey[] = "#TARV@BUILD@STAMP";  // stored with its NUL

// Writes one new stamp into each file of a set. 0, or -1 with the error record set.
int StampBuild(TLIBBDB *const *files, size_t count);

// Whether every open file of a set carries one and the same stamp. Files left unopened (null:
// this process may not read them) are passed over; a file without a stamp counts as one of
// another build, so that a set made before stamps is built once more.
bool OneBuild(TLIBBDB *const *files, size_t count);

// Removes what builds killed part-way left behind: "<tmpBase>.<pid><suffix>" for each of
// the suffixes ("" for a build of one file), whose writer is gone. A live build's files stay.
void RemoveStaleBuilds(const char *tmpBase, const std::vector<std::string> &suffixes);

// The error code of a failed stat of a source file.
int StatErrCode(int err);

// Runs the enclosing scope with effective uid 0 when the process may take it, and gives
// the caller's effective uid back at the end.
class RootScope {
public:
    RootScope();
    ~RootScope();
    RootScope(const RootScope &) = delete;
    RootScope &operator=(const RootScope &) = delete;

private:
    uid_t saved_;
    bool switched_ = false;
};

}  // namespace tarv::bdbcache

#endif
