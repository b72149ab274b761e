/*
 * Stamps the files of an open set with the modification times of the configuration files behind
 * them. TARVUserDBCheckAndRebuild passes the same kind of time to TLIBCBdbIsNeedToRebuild. A
 * failure part-way leaves the files already handled stamped.
 */
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/user.h"
#include "user/user_internal.h"

int UserDbConfSyncTimeSet(TARVUSERDB *pDb)
{
    if (pDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Every handle is checked before the first stamp, so a partly opened set is refused unchanged.
    for (TLIBBDB *file : pDb->pDb) {
        if (file == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
    }
    const struct {
        const char *path;
        TARV_USER_DB_FILE files[2];
        // Entries with one file leave files[1] zero-initialised; count keeps that zero from being
        // used as a file index.
        int count;
    } sources[] = {
        {tarv::user::kPasswd, {TARV_USER_DB_NAME, TARV_USER_DB_UID}, 2},
        {tarv::user::kShadow, {TARV_USER_DB_SHADOW}, 1},
        {tarv::user::kTarvUser, {TARV_USER_DB_MISC}, 1},
        {tarv::user::kSmbPasswd, {TARV_USER_DB_SMB}, 1},
        {tarv::user::kAppPriv, {TARV_USER_DB_APPPRIVILEGE}, 1},
    };
    for (const auto &s : sources) {
        struct stat st;
        if (stat(s.path, &st) != 0) {
            TARV_LOG(LOG_ERR, "stat [%s] failed!! errno=%d/%m", s.path, errno);
            TLIBC_ERR_SET(TLIB_ERR_STAT);
            return -1;
        }
        for (int i = 0; i < s.count; ++i) {
            if (TLIBCBdbConfSyncTimeSet(pDb->pDb[s.files[i]], static_cast<int>(st.st_mtime)) != 0) {
                TARV_LOG(LOG_ERR, "TLIBCBdbConfSyncTimeSet() failed!! tarverr=0x%04X", TLIBCErrGet());
                return -1;
            }
        }
    }
    return 0;
}
