/*
 * Shared ground of the user lookups: runs a callback on the open user database under a shared
 * lock, and builds a TARVUSER from the system's account files. For the latter, UserFromNss finds
 * the passwd entry and hands it to UserFromPasswd, which adds the shadow data and allocates the
 * result. Both system lookups go through GrowingLookup, which repeats a call whose buffer was too
 * small.
 */
#include <fcntl.h>
#include <shadow.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/lock.h"
#include "tarv/unicode.h"
#include "user/user_internal.h"

namespace tarv::user {

int LockPw()
{
    if (TLIBCFileLock(TLIB_LOCK_PW | LOCK_SH | LOCK_NB, 5) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_LOCK);
        return -1;
    }
    return 0;
}

int UnlockPw()
{
    if (TLIBCFileUnlock(TLIB_LOCK_PW) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_UNLOCK);
        return -1;
    }
    return 0;
}

// The lock is taken before the database is opened and released after it is closed, also when the
// open fails. The callback's result is passed on, but a failed unlock turns even a success into
// -1, and whatever the callback wrote for its caller then stays written.
int WithUserDb(const std::function<int(TARVUSERDB *)> &use)
{
    if (LockPw() != 0)
        return -1;
    int rc = -1;
    TARVUSERDB *db = TARVUserDBOpen();
    if (db == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
    } else {
        rc = use(db);
        TARVUserDBClose(db);
    }
    if (UnlockPw() != 0)
        return -1;
    return rc;
}

int UpperNameLogged(const char *name, char *buf, int cbBuf)
{
    const int len = UpperName(name, buf, cbBuf);
    if (len < 0)
        TARV_LOG(LOG_ERR, "TLIBCUnicodeUTF8StrUpper failed, str=%s", name);
    return len;
}

namespace {

// kNoBuffer means the lookup was not called at all, kNoMemory that the buffer could not grow after
// an ERANGE, and kTooBig that the doublings ran out. The callers treat these differently.
enum class Lookup { kAnswered, kTooBig, kNoMemory, kNoBuffer };

// Calls a lookup of the system's account files with a buffer that doubles (from 4096
// bytes, 16 times at most) while the lookup answers ERANGE; its last answer in *rc.
Lookup GrowingLookup(std::vector<char> &buf, const std::function<int(std::vector<char> &)> &call, int *rc)
{
    try {
        buf.resize(4096);
    } catch (const std::bad_alloc &) {
        return Lookup::kNoBuffer;
    }
    for (int doublings = 0;; ++doublings) {
        *rc = call(buf);
        if (*rc != ERANGE)
            return Lookup::kAnswered;
        // The check follows the call, so the seventeenth ERANGE ends the loop, with the buffer at
        // 4096 * 65536 bytes, which is 256 MiB.
        if (doublings == 16)
            return Lookup::kTooBig;
        try {
            buf.resize(buf.size() * 2);
        } catch (const std::bad_alloc &) {
            return Lookup::kNoMemory;
        }
    }
}

}  // namespace

int UserFromNss(const PasswdLookup &lookup, const char *call, const std::string &who, TARVUSER **ppUser)
{
    // The strings of pw point into this buffer, so it must live until UserFromPasswd has had them
    // copied.
    std::vector<char> buf;
    struct passwd pw{};
    struct passwd *found = nullptr;
    int rc = 0;
    const Lookup got = GrowingLookup(buf, [&](std::vector<char> &b) { return lookup(&pw, b, &found); }, &rc);
    if (got == Lookup::kTooBig)
        TARV_LOG(LOG_ERR, "%s failed. [%s]. Too many buffer needed.", call, who.c_str());
    if (got != Lookup::kAnswered) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // A null entry with rc 0 means there is no such user; with another rc the lookup itself
    // failed, and the error code keeps the two apart.
    if (found == nullptr) {
        TLIBC_ERR_SET(rc != 0 ? TLIB_ERR_EXEC : TLIB_ERR_USER_NOT_FOUND);
        return -1;
    }
    return UserFromPasswd(&pw, ppUser);
}

int UserFromPasswd(const struct passwd *pw, TARVUSER **ppUser)
{
    std::vector<char> buf;
    struct spwd sp{};
    struct spwd *found = nullptr;
    int rc = 0;
    const Lookup got = GrowingLookup(
        buf, [&](std::vector<char> &b) { return getspnam_r(pw->pw_name, &sp, b.data(), b.size(), &found); }, &rc);
    // Failing to get even the first buffer is the one lookup outcome that stops the build of the
    // user; the others below go on without shadow data.
    if (got == Lookup::kNoBuffer) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (got == Lookup::kTooBig)
        TARV_LOG(LOG_ERR, "getspnam_r failed. [%s]. Too many buffer needed.", pw->pw_name);
    if (got != Lookup::kAnswered)
        found = nullptr;  // built without shadow data, as when there is none
    // These values stand when there is no shadow entry: no password, no expiry, as
    // TARVUserCheckExpired takes a negative day, and changes not locked.
    const char *hash = nullptr;
    int expire = -1;
    int locked = 0;
    if (found != nullptr) {
        hash = sp.sp_pwdp;
        expire = static_cast<int>(sp.sp_expire);
        const long today = static_cast<long>(time(nullptr) / 86400);
        // With the last change on day 20000 and a minimum age of 7, day 20005 gives 5 < 7 and
        // locks changes, while day 20007 gives 7 and does not.
        locked = (today - sp.sp_lstchg) < sp.sp_min ? 1 : 0;
    }
    return TARVUserAlloc(ppUser, pw->pw_name, hash, pw->pw_uid, pw->pw_gid, pw->pw_gecos, pw->pw_dir,
                         pw->pw_shell, expire, locked, nullptr);
}

}  // namespace tarv::user
