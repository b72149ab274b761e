#include <sys/stat.h>
#include <syslog.h>

#include "crontab/crontab_internal.h"
#include "tarv/crontab.h"
#include "tarv/error.h"
#include "tarv/file.h"

using namespace tarv::crontab;

int TARVCrontabUpdate(const char *key, const char *newLine, int blHup)
{
    if (key == nullptr || (newLine != nullptr && HasControl(newLine))) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (newLine != nullptr) {
        // Replace the first line of the key; only when there is none is the line appended.
        const int ret = TLIBCFileSetLine(kCrontab, key, newLine, 0);
        if (ret < 0 || (ret == 0 && TLIBCErrGet() != TLIB_ERR_NOT_FOUND)) {
            syslog(LOG_ERR, "%s (%d) Failed to set line in crontab (0x%x)", __FILE_NAME__, __LINE__, TLIBCErrGet());
            return -1;
        }
        if (ret == 0 && TLIBCFileAddLine(kCrontab, nullptr, newLine, TLIB_FILE_ADD_AFTER) < 1) {
            syslog(LOG_ERR, "%s (%d) Failed to add line in crontab (0x%x)", __FILE_NAME__, __LINE__, TLIBCErrGet());
            return -1;
        }
    } else if (TLIBCFileSetLine(kCrontab, key, nullptr, 0) < 0) {
        // One line goes per call; finding none is no failure.
        syslog(LOG_ERR, "%s (%d) Failed to remove line in crontab (0x%x)", __FILE_NAME__, __LINE__, TLIBCErrGet());
        return -1;
    }
    chmod(kCrontab, 0644);
    if (blHup == 1 && CrondPidFileExists() && !HupCrond())
        syslog(LOG_ERR, "%s (%d) Failed to hup crond", __FILE_NAME__, __LINE__);
    return 0;
}
