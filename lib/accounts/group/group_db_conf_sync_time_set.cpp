/*
 * Records in the three cache files the modification times of their source files. The name and id
 * files both take the time of the group file, the description file that of its own source. Both
 * times are read before the first record is written, so an unreadable source changes none of the
 * three.
 */
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>

#include "common/guard.h"
#include "common/log.h"
#include "group/group_internal.h"
#include "tarv/error.h"
#include "tarv/group.h"

namespace {

// The modification time of an open stream, or of the file opened here when none is given.
int StreamMtime(FILE *given, const char *path, int *mtime)
{
    tarv::FilePtr own;
    // A stream passed in stays the caller's to close; only one opened here is owned and closed on
    // return.
    FILE *fp = given;
    if (fp == nullptr) {
        own.reset(fopen(path, "re"));
        if (!own) {
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return -1;
        }
        fp = own.get();
    }
    struct stat st;
    if (fstat(fileno(fp), &st) != 0) {
        TARV_LOG(LOG_ERR, "stat [%s] failed!! errno=%d/%m", path, errno);
        TLIBC_ERR_SET(TLIB_ERR_STAT);
        return -1;
    }
    *mtime = static_cast<int>(st.st_mtime);
    return 0;
}

}  // namespace

int GroupDbConfSyncTimeSet(TARVGROUPDB *pDb, FILE *fpGroup, FILE *fpDesc)
{
    if (pDb == nullptr || pDb->pDb[TARV_GROUP_DB_NAME] == nullptr || pDb->pDb[TARV_GROUP_DB_ID] == nullptr ||
        pDb->pDb[TARV_GROUP_DB_DESC] == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int groupTime = 0, descTime = 0;
    if (StreamMtime(fpGroup, tarv::group::kGroup, &groupTime) != 0 ||
        StreamMtime(fpDesc, tarv::group::kGroupDesc, &descTime) != 0)
        return -1;
    using tarv::bdbcache::RecordSyncTime;
    // Writing stops at the first failure, so files earlier in the chain may already carry the new
    // time.
    if (RecordSyncTime(pDb->pDb[TARV_GROUP_DB_ID], groupTime) != 0 ||
        RecordSyncTime(pDb->pDb[TARV_GROUP_DB_NAME], groupTime) != 0 ||
        RecordSyncTime(pDb->pDb[TARV_GROUP_DB_DESC], descTime) != 0)
        return -1;
    return 0;
}
