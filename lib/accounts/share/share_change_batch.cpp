/*
 * Keeps one share cache handle open over several share changes and puts off the dump until Flush.
 * Before reads a record's stored bytes, Stored remembers them with a copy of the new share, and
 * Acquire hands out the handle, reopening it when the cache file or smb.conf differs from what
 * Release last saw. A change stays pending in changes_ until a dump succeeds or Unrecord drops it.
 */
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/error_keep.h"
#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/bdb.h"
#include "tarv/error.h"
#include "tarv/lock.h"
#include "tarv/share.h"

namespace tarv::share {

namespace {

// The stored bytes of a share's record, empty when there is none.
std::string StoredBytes(TARVSHAREDB *db, const std::string &key)
{
    tarv::ErrorKeep keep;
    void *value = nullptr;
    int cb = 0;
    std::string out;
    if (TLIBCBdbGet(db->pBdb, key.data(), static_cast<int>(key.size()), &value, &cb) == 0 && value != nullptr)
        out.assign(static_cast<char *>(value), static_cast<size_t>(cb));
    TLIBCBdbFree(value);
    return out;
}

}  // namespace

bool ChangeBatch::FileId::Same(const FileId &o) const
{
    // An id that could not be read matches nothing, not even another such id, so Acquire then
    // reopens.
    return known && o.known && dev == o.dev && ino == o.ino && size == o.size && mtimeSec == o.mtimeSec &&
           mtimeNsec == o.mtimeNsec && ctimeSec == o.ctimeSec && ctimeNsec == o.ctimeNsec;
}

ChangeBatch::FileId ChangeBatch::FileId::Of(const char *path)
{
    FileId id;
    struct stat st{};
    if (lstat(path, &st) != 0)
        return id;
    id.known = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtimeSec = st.st_mtim.tv_sec;
    id.mtimeNsec = st.st_mtim.tv_nsec;
    id.ctimeSec = st.st_ctim.tv_sec;
    id.ctimeNsec = st.st_ctim.tv_nsec;
    return id;
}

ChangeBatch::~ChangeBatch()
{
    ClearChanges();
    TARVShareDBClose(db_);
}

void ChangeBatch::ClearChanges()
{
    for (Change &c : changes_)
        TARVShareFree(c.after);
    changes_.clear();
}

void ChangeBatch::Unrecord()
{
    // Only the latest change is dropped, so this has to run before another one is recorded.
    if (changes_.empty())
        return;
    TARVShareFree(changes_.back().after);
    changes_.pop_back();
}

TARVSHAREDB *ChangeBatch::Acquire(bool exclusive)
{
    if (db_ == nullptr || !cache_.Same(FileId::Of(TARV_SHARE_DB_PATH)) ||
        !conf_.Same(FileId::Of(TARV_SHARE_SMB_CONF))) {
        // Another process wrote the cache or smb.conf while the lock was free: opened
        // afresh and checked, as every open is.
        TARVShareDBClose(db_);
        db_ = TARVShareDBOpenDefault();
        if (db_ == nullptr)
            return nullptr;
        recheck_ = true;
    }
    // A shared-lock call leaves recheck_ set, so the next exclusive one still restores the
    // changes.
    if (!recheck_ || !exclusive)
        return db_;
    // A rebuild from an smb.conf that did not show the changes yet loses them: those
    // still stored as before are stored again (only a writer's lock allows that).
    for (const Change &c : changes_) {
        // List order matters: with x stored and changes x to y, then y to z on one share, the
        // first pass stores y, which the second then finds as its before. A rename is also skipped
        // when the new name is already taken.
        if (StoredBytes(db_, c.oldKey) != c.before || (c.newKey != c.oldKey && !StoredBytes(db_, c.newKey).empty()))
            continue;
        if (TARVShareDBSet(db_, c.oldName.c_str(), c.after) != 0)
            return nullptr;
    }
    recheck_ = false;
    return db_;
}

void ChangeBatch::Release()
{
    if (db_ == nullptr)
        return;
    // Other processes read what was stored; its file then tells whether they wrote.
    if (db_->pBdb->pDb->sync(db_->pBdb->pDb, 0) != 0) {
        // The pending changes outlive the closed handle; the next Acquire opens anew and rechecks
        // them.
        TARVShareDBClose(db_);
        db_ = nullptr;
        return;
    }
    // Taken after the sync, or this batch's own write would look like another process's.
    cache_ = FileId::Of(TARV_SHARE_DB_PATH);
    conf_ = FileId::Of(TARV_SHARE_SMB_CONF);
}

TARVSHAREDB *ChangeBatch::Reopen()
{
    // Dropping the handle forces a fresh open even when both files look unchanged.
    TARVShareDBClose(db_);
    db_ = nullptr;
    cache_ = FileId();
    return Acquire();
}

int ChangeBatch::Before(const char *oldName, std::string *before)
{
    std::string key;
    if (ShareKey(oldName, &key) != 0)
        return -1;
    *before = StoredBytes(db_, key);
    return 0;
}

int ChangeBatch::Stored(const char *oldName, const std::string &before, const TARVSHARE *after)
{
    Change c;
    c.oldName = oldName;
    c.before = before;
    if (ShareKey(oldName, &c.oldKey) != 0 || ShareKey(after->szName, &c.newKey) != 0)
        return -1;
    // The batch owns this copy and frees it in ClearChanges or Unrecord.
    c.after = TARVShareAlloc(after);
    if (c.after == nullptr)
        return -1;
    changes_.push_back(std::move(c));
    return 0;
}

int ChangeBatch::FlushLocked(TARVSHAREDB *db)
{
    if (changes_.empty())
        return 0;
    // A failed dump keeps the list, so a later Flush tries again.
    if (TARVShareDBDump(db) != 0)
        return -1;
    ClearChanges();
    return 0;
}

int ChangeBatch::Flush()
{
    if (changes_.empty())
        return 0;
    if (TLIBCFileLock(TLIB_LOCK_SMB | LOCK_EX | LOCK_NB, 5) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_LOCK);
        return -1;
    }
    TARVSHAREDB *db = Acquire();
    int rc = -1;
    if (db == nullptr)
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
    else
        rc = FlushLocked(db);
    Release();
    tarv::ErrorKeep keep;
    // A failed unlock gives -1 even after a good dump, when changes_ is already empty.
    if (TLIBCFileUnlock(TLIB_LOCK_SMB) != 0) {
        keep.Dismiss();
        TLIBC_ERR_SET(TLIB_ERR_UNLOCK);
        return -1;
    }
    return rc;
}

}  // namespace tarv::share
