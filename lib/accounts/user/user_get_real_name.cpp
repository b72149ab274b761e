/*
 * Looks up the stored spelling of a user name given in any letter case. The name is upper-cased
 * first and then classed: a domain name is looked up in the SQLite domain user database, the rest
 * in the local user database under the password lock. The answer is 0 with the name in szBuf, or
 * -1.
 */
#include <sqlite3.h>
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/user.h"
#include "tarv/wins.h"
#include "user/user_internal.h"

int USERGetRealUsername(const char *szName, char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf <= 0 || szName == nullptr) {
        TARV_LOG(LOG_ERR, "USERGetRealUsername Input NULL");
        return -1;
    }
    szBuf[0] = '\0';
    char upper[493];
    const int len = tarv::user::UpperName(szName, upper, sizeof upper);
    if (len < 0) {
        TARV_LOG(LOG_ERR, "TLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
        return -1;
    }
    if (TARVUserNameClassGet(upper) == TARV_USER_NAME_CLASS_DOMAIN) {
        sqlite3 *sql = nullptr;
        // A lookup never creates the database.
        if (sqlite3_open_v2(TARV_WIN_DOMAIN_USER_DB, &sql, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            TARV_LOG(LOG_ERR, "Can't open database: %s", sqlite3_errmsg(sql));
            // SQLite can hand back a handle even when the open fails, so it is closed here too,
            // after its message was read.
            sqlite3_close(sql);
            return -1;
        }
        const int found = TARVWinDBCheckDomainUserExist(sql, szName, szBuf, cbBuf);
        sqlite3_close(sql);
        if (found != 1) {
            // A failed lookup must not leave a partial name behind.
            szBuf[0] = '\0';
            return -1;
        }
        return 0;
    }
    // The lock is held from before the open until after the close, and a failed unlock turns even
    // a found name into -1.
    if (tarv::user::LockPw() != 0)
        return -1;
    int rc = -1;
    if (TARVUSERDB *db = TARVUserDBOpen(); db != nullptr) {
        if (TARVUserDBCheckExists(db, upper, len, szBuf, cbBuf) == 1)
            rc = 0;
        else
            szBuf[0] = '\0';
        TARVUserDBClose(db);
    }
    if (tarv::user::UnlockPw() != 0)
        return -1;
    return rc;
}
