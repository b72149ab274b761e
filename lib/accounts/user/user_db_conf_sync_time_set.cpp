/*
 * Maps each account source to the database files built from it and gives that table to
 * RecordSourceTimes.
 */
#include "tarv/error.h"
#include "tarv/user.h"
#include "user/user_internal.h"

int UserDbConfSyncTimeSet(TARVUSERDB *pDb)
{
    if (pDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The number ends each entry's file list and must match it: passwd feeds both the name and the
    // uid file and so has 2, the others have 1.
    static constexpr tarv::bdbcache::SyncSource kSources[] = {
        {tarv::user::kPasswd, {TARV_USER_DB_NAME, TARV_USER_DB_UID}, 2},
        {tarv::user::kShadow, {TARV_USER_DB_SHADOW}, 1},
        {tarv::user::kTarvUser, {TARV_USER_DB_MISC}, 1},
        {tarv::user::kSmbPasswd, {TARV_USER_DB_SMB}, 1},
        {tarv::user::kAppPriv, {TARV_USER_DB_APPPRIVILEGE}, 1},
    };
    return tarv::bdbcache::RecordSourceTimes(pDb->pDb, TARV_USER_DB_FILE_MAX, kSources,
                                             sizeof kSources / sizeof kSources[0]);
}
