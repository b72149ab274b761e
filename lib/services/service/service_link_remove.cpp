/*
 * Deletes the link whose path the service's settings row holds, treating a link that is already
 * absent as success.
 */
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "tarv/error.h"
#include "tarv/service_link.h"

int TARVServiceLinkRemove(int id)
{
    TARV_SERVICE_SETTING row{};
    if (TARVServiceSettingGet(id, &row) < 0) {
        syslog(LOG_ERR, "%s(%d)[%X] Failed to get service info : id = %d", __FILE_NAME__, __LINE__, TLIBCErrGet(), id);
        return -1;
    }
    struct stat st{};
    // lstat looks at the link itself, so one whose target is gone is still found and removed.
    if (lstat(row.szLinkPath, &st) != 0)
        return 0;
    if (unlink(row.szLinkPath) != 0) {
        if (errno == ENOENT)
            TLIBC_ERR_SET(TLIB_ERR_NO_SUCH_FILE);
        syslog(LOG_ERR, "%s(%d)[%X] unlink : %s", __FILE_NAME__, __LINE__, TLIBCErrGet(), row.szLinkPath);
        return -1;
    }
    return 0;
}
