#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include <cstdlib>

#include "common/guard.h"

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/time.h"
#include "updater/config_steps.h"

namespace {

constexpr int kZoneSize = 256;

}  // namespace

// Applied on every upgrade: a new build may bring new zone files, and "/etc/localtime" is
// a copy of the old one.
int UpdateZoneInfo(void)
{
    char fixed[kZoneSize] = {0};
    char *zone = fixed;
    tarv::MallocPtr<char> grown;
    int length = 0;
    if (TARVZoneGet(fixed, sizeof(fixed), &length) < 0) {
        // Only a length larger than the first buffer is an answer worth a second read.
        if (TLIBCErrGet() != TLIB_ERR_BUF_TOO_SMALL || length <= kZoneSize) {
            TARV_LOG(LOG_ERR, "get timezone failed");
            return -1;
        }
        grown.reset(static_cast<char *>(calloc(static_cast<size_t>(length), 1)));
        if (!grown)
            return -1;
        zone = grown.get();
        if (TARVZoneGet(zone, length, &length) < 0) {
            TARV_LOG(LOG_ERR, "get timezone failed");
            return -1;
        }
    }
    syslog(LOG_WARNING, "update zoneinfo: %s", zone);

    // The setter derives the clock file's flag from the zone itself; the stored flag is
    // read as before, and an unreadable one counts as 0.
    int utc = 0;
    if (TARVZoneIsDayLightSaving(&utc) < 0)
        utc = 0;
    (void)utc;

    if (TARVZoneSet(zone) < 0) {
        TARV_LOG(LOG_ERR, "set timezone failed");
        return -1;
    }
    return 0;
}
