/*
 * Deletes the share database file; one that is already gone counts as removed and logs nothing.
 */
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "common/log.h"
#include "tarv/share.h"
#include "wins_internal.h"

namespace tarv::wins {

void ShareCacheRemove()
{
    if (unlink(TARV_SHARE_DB_PATH) != 0 && errno != ENOENT)
        TARV_LOG(LOG_ERR, "unlink(%s) failed. %m", TARV_SHARE_DB_PATH);
}

}  // namespace tarv::wins
