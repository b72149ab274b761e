/*
 * Turns a schedule into one crontab line and stores it without hupping crond, so a caller can do
 * that itself, as TARVScheduleSet does. A nonzero blAppend adds the line; zero hands it to
 * TARVCrontabUpdate.
 */
#include <new>
#include <string>
#include <syslog.h>

#include "crontab/crontab_internal.h"
#include "tarv/crontab.h"
#include "tarv/error.h"
#include "tarv/file.h"

using namespace tarv::crontab;

int TARVScheduleSetNoHup(PTARVSCHEDULE schedule, int blAppend)
{
    // Not through OrOutOfMemory: its lambda would change the __func__ the lines log.
    try {
        if (!CheckSchedule(schedule, __func__, __LINE__))
            return -1;
        std::string line;
        ScheduleLine(schedule, line);
        if (blAppend != 0) {
            const int added = TLIBCFileAddLine(kCrontab, nullptr, line.c_str(), TLIB_FILE_ADD_AFTER);
            // Runs before the result is tested, so a failed write gets it too.
            CrontabDrop();
            if (added <= 0) {
                syslog(LOG_ERR, "%s (%d) Failed to add line in crontab (0x%x)", __FILE_NAME__, __LINE__,
                       TLIBCErrGet());
                return -1;
            }
            return 0;
        }
        // The command text itself is the key of its line.
        if (TARVCrontabUpdate(schedule->command, line.c_str(), 0) < 0) {
            syslog(LOG_ERR, "%s(%d): fail to set the schedule to /etc/crontab", __func__, __LINE__);
            return -1;
        }
        return 0;
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
}
