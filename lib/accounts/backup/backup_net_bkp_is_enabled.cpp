/*
 * Reports whether runnetbkp is set to yes, in any letter case.
 */
#include <strings.h>
#include <sys/file.h>

#include "tarv/backup.h"
#include "tarv/conf.h"
#include "tarv/file.h"
#include "tarv/lock.h"

int TARVNetBkpIsEnabled(void)
{
    // Failing to get the shared lock answers 0, the same as disabled.
    if (TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_SH | LOCK_NB, 3) != 0)
        return 0;
    char value[20] = "";
    const int got = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "runnetbkp", value, sizeof value, 0);
    TLIBCFileUnlock(TLIB_LOCK_TARVINFO);
    return got > 0 && strcasecmp(value, "yes") == 0 ? 1 : 0;
}
