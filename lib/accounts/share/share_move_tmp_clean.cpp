/*
 * Removes the staged copy that belongs to a target, for a staged move that will not be finished.
 * szDst must be the target given to the earlier step, since the staging path is worked out from
 * it.
 */
#include <string>

#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

int ShareMoveTmpClean(const char *szDst)
{
    if (szDst == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "Parameters error.");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::string staging;
        if (tarv::share::MoveStagingPath(szDst, &staging) != 0)
            return -1;
        if (SHAREIRemoveDir(staging.c_str(), 0) < 0) {
            TARV_LOG(LOG_ERR, "Failed to remove the dir which path =%s and type = [0]", staging.c_str());
            return -1;
        }
        return 0;
    });
}
