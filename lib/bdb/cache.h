// The one mechanism behind the library's caches of text files (users, groups, shares):
// which file at a cache name is trusted, how a build target is made, how a holder sees
// that its file was replaced, and the root rights a build needs. Internal to the library.
#ifndef TARV_LIB_BDB_CACHE_H
#define TARV_LIB_BDB_CACHE_H

#include <sys/types.h>

#include <string>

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
