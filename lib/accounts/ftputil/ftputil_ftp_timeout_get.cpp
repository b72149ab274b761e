/*
 * Returns the ftptimeout setting, or 300 when it is missing, unreadable or outside 1 to 7200.
 */
#include <stdlib.h>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/file.h"
#include "tarv/ftputil.h"

namespace {
constexpr int kDefaultTimeout = 300;
}

int TARVFTPUtilFTPTimeoutGet(void)
{
    char v[16] = "";
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, "ftptimeout", v, sizeof(v), 0) <= 0)
        return kDefaultTimeout;
    // Text without a leading number gives 0 and so the default.
    const int timeout = atoi(v);
    if (timeout < 1 || timeout > 7200) {
        TARV_LOG(LOG_ERR, "FTP timeout setting %d is out of range, set it to default value to run ftpd.", timeout);
        return kDefaultTimeout;
    }
    return timeout;
}
