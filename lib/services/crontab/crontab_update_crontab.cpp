/*
 * Applies one keyed line change to the crontab, with a null newLine standing for removal, then
 * resets the file mode and optionally hups crond. Callers get -1 if the update fails, but a failed
 * hup is merely logged.
 */
#include <sys/stat.h>
#include <syslog.h>

#include <new>

#include "crontab/crontab_internal.h"
#include "crontab/line_update.h"
#include "tarv/crontab.h"
#include "tarv/error.h"

using namespace tarv::crontab;

int TARVCrontabUpdate(const char *key, const char *newLine, int blHup)
{
    if (key == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    try {
        const int updated = UpdateKeyLine(kCrontab, CrontabKey(key).c_str(), newLine, {__FILE_NAME__, "crontab"});
        // Comes before the failure test, so both outcomes pass through it.
        CrontabDrop();
        if (updated < 0)
            return -1;
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    chmod(kCrontab, 0644);
    if (blHup == 1 && CrondPidFileExists() && !HupCrond())
        syslog(LOG_ERR, "%s (%d) Failed to hup crond", __FILE_NAME__, __LINE__);
    return 0;
}
