#include <syslog.h>

#include "crontab/crontab_internal.h"
#include "crontab/line_update.h"
#include "tarv/error.h"
#include "tarv/file.h"

namespace tarv::crontab {

int UpdateKeyLine(const char *path, const char *key, const char *newLine, const LineUpdateLog &log)
{
    if (key == nullptr || (newLine != nullptr && HasControl(newLine))) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (newLine != nullptr) {
        // Replace the first line of the key; only when there is none is the line appended.
        const int ret = TLIBCFileSetLine(path, key, newLine, 0);
        if (ret < 0 || (ret == 0 && TLIBCErrGet() != TLIB_ERR_NOT_FOUND)) {
            syslog(LOG_ERR, "%s (%d) Failed to set line in %s (0x%x)", log.file, __LINE__, log.what, TLIBCErrGet());
            return -1;
        }
        if (ret == 0 && TLIBCFileAddLine(path, nullptr, newLine, TLIB_FILE_ADD_AFTER) < 1) {
            syslog(LOG_ERR, "%s (%d) Failed to add line in %s (0x%x)", log.file, __LINE__, log.what, TLIBCErrGet());
            return -1;
        }
    } else if (TLIBCFileSetLine(path, key, nullptr, 0) < 0) {
        // One line goes per call; finding none is no failure.
        syslog(LOG_ERR, "%s (%d) Failed to remove line in %s (0x%x)", log.file, __LINE__, log.what, TLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace tarv::crontab
