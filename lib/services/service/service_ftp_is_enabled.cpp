/*
 * Reads the FTP switch under a shared lock; a lock not obtained or a missing key also reads as
 * disabled.
 */
#include <strings.h>

#include "tarv/conf.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "tarv/service.h"

int TLIBServiceFTPIsEnabled(void)
{
    if (TLIBCFileLock(0x805, 10) != 0)  // TLIB_LOCK_TARVINFO shared, non-blocking
        return 0;
    char value[20] = "";
    const int got = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "runftpd", value, sizeof value, 0);
    TLIBCFileUnlock(TLIB_LOCK_TARVINFO);
    return got > 0 && strcasecmp(value, "yes") == 0 ? 1 : 0;
}
