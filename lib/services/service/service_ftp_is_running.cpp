/*
 * Tells whether FTP is switched on and has a process: 1, 0, or -1 on failure. The switch comes
 * first, so a server process left over while it is off still gives 0.
 */
#include <strings.h>

#include "service/service_internal.h"
#include "tarv/conf.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "tarv/service.h"

namespace {

int ServiceFTPRunningCheck()
{
    if (TLIBCFileLock(0x805, 5) != 0)  // TLIB_LOCK_TARVINFO shared, non-blocking
        return -1;
    int result = 0;
    char value[64] = "";
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, "runftpd", value, sizeof value, 0) > 0 &&
        strcasecmp(value, "yes") == 0) {
        // The server's own name: "tftpd" and "sftpd" are other servers.
        const int n = tarv::service::CountProcessesNamed("ftpd");
        result = n < 0 ? -1 : (n > 0 ? 1 : 0);
    }
    // The lock covers the process count too, and a failed unlock replaces the answer with -1.
    if (TLIBCFileUnlock(TLIB_LOCK_TARVINFO) != 0)
        return -1;
    return result;
}

}  // namespace

int TLIBServiceFTPIsRunning(void) { return ServiceFTPRunningCheck(); }
