/*
 * Deletes the share cache file; one that is already gone is fine, and other errors are only
 * logged, so callers carry on.
 */
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "common/log.h"
#include "wins_internal.h"

namespace tarv::wins {

void ShareCacheRemove()
{
    if (unlink(kShareCache) != 0 && errno != ENOENT)
        TARV_LOG(LOG_ERR, "unlink(%s) failed. %m", kShareCache);
}

}  // namespace tarv::wins
