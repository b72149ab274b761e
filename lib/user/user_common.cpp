/*
 * Provides the password file lock and turns a passwd entry into a TARVUSER, adding shadow data
 * where it can be read. Without shadow data the user is still built, with a null hash, expiry -1
 * and not locked.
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
#include <vector>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/lock.h"
#include "tarv/unicode.h"
#include "user/user_internal.h"

namespace tarv::user {

int LockPw()
{
    // The lock is shared, so readers can hold it together.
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

int UserFromPasswd(const struct passwd *pw, TARVUSER **ppUser)
{
    std::vector<char> buf;
    try {
        buf.resize(4096);
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    struct spwd sp{};
    struct spwd *found = nullptr;
    // ERANGE asks for a larger buffer. Sixteen doublings take 4096 bytes to 268435456 before
    // giving up.
    for (int doublings = 0;; ++doublings) {
        const int rc = getspnam_r(pw->pw_name, &sp, buf.data(), buf.size(), &found);
        if (rc != ERANGE)
            break;
        found = nullptr;
        if (doublings == 16) {
            TARV_LOG(LOG_ERR, "getspnam_r failed. [%s]. Too many buffer needed.", pw->pw_name);
            break;
        }
        try {
            buf.resize(buf.size() * 2);
        } catch (const std::bad_alloc &) {
            break;  // built without shadow data, as when there is none
        }
    }
    const char *hash = nullptr;
    int expire = -1;
    int locked = 0;
    if (found != nullptr) {
        // This points into buf, which must therefore live until TARVUserAlloc returns.
        hash = sp.sp_pwdp;
        expire = static_cast<int>(sp.sp_expire);
        const long today = static_cast<long>(time(nullptr) / 86400);
        // Set while the password is younger than its minimum age: changed on day 20000 with a
        // minimum of 7, day 20003 gives 3 < 7, so 1.
        locked = (today - sp.sp_lstchg) < sp.sp_min ? 1 : 0;
    }
    return TARVUserAlloc(ppUser, pw->pw_name, hash, pw->pw_uid, pw->pw_gid, pw->pw_gecos, pw->pw_dir,
                         pw->pw_shell, expire, locked, nullptr);
}

}  // namespace tarv::user
