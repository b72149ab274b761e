/*
 * Helpers for share records: making the database key, checking that the texts fit in smb.conf, and
 * ending a locked database session.
 */
#include <cstring>

#include "common/error_keep.h"
#include "share/share_internal.h"
#include "tarv/lock.h"
#include "tarv/error.h"
#include "tarv/unicode.h"

namespace tarv::share {

int ShareKey(const char *name, std::string *key)
{
    char upper[492];
    const int len = TLIBCUnicodeUTF8StrUpper(name, upper, sizeof upper);
    if (len < 0)
        return -1;
    if (len >= static_cast<int>(sizeof upper)) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    // The terminating NUL is part of the key: "abc" becomes the four bytes of "ABC" and NUL.
    key->assign(upper, strlen(upper) + 1);
    return 0;
}

bool ShareRecordIsWritable(const TARVSHARE *share)
{
    const char *texts[] = {share->szName,   share->szComment, share->szPath,
                           share->szDenyList, share->szRWList, share->szROList};
    for (const char *t : texts) {
        if (t != nullptr && strpbrk(t, "\r\n") != nullptr)
            return false;
    }
    const size_t n = share->szPath != nullptr ? strlen(share->szPath) : 0;
    // A trailing backslash would join the next smb.conf line to the path.
    return n == 0 || share->szPath[n - 1] != '\\';
}

void CloseAndUnlock(TARVSHAREDB **db, bool *locked)
{
    tarv::ErrorKeep keep;
    // Closed before the unlock, so the handle is never open without the lock that covered it.
    TARVShareDBClose(*db);
    *db = nullptr;
    if (*locked && TLIBCFileUnlock(TLIB_LOCK_SMB) != 0) {
        keep.Dismiss();
        TLIBC_ERR_SET(TLIB_ERR_UNLOCK);
    }
    *locked = false;
}

}  // namespace tarv::share
