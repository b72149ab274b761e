/*
 * Updates one key's line in root's crontab, restores mode 0644 and on request signals crond; a
 * failed signal is only logged, as the line is already written.
 */
#include <sys/stat.h>
#include <syslog.h>

#include "crontab/crontab_internal.h"
#include "crontab/line_update.h"
#include "tarv/crontab.h"

using namespace tarv::crontab;

int TARVCrontabUpdate(const char *key, const char *newLine, int blHup)
{
    if (UpdateKeyLine(kCrontab, key, newLine, {__FILE_NAME__, "crontab"}) < 0)
        return -1;
    chmod(kCrontab, 0644);
    if (blHup == 1 && CrondPidFileExists() && !HupCrond())
        syslog(LOG_ERR, "%s (%d) Failed to hup crond", __FILE_NAME__, __LINE__);
    return 0;
}
