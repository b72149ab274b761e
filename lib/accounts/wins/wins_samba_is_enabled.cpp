/*
 * Reads "runsamba" under a shared lock; a lock that cannot be had, a missing key or a value other
 * than "yes" in any letter case all count as disabled.
 */
#include <strings.h>
#include <sys/file.h>

#include "tarv/file.h"
#include "tarv/lock.h"
#include "tarv/wins.h"

int TARVWinSambaIsEnabled(void)
{
    if (TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_SH | LOCK_NB, 10) != 0)
        return 0;
    char value[20] = "";
    const int got = TLIBCFileGetKeyValue("/etc/tarvinfo.conf", "runsamba", value, sizeof value, 0);
    TLIBCFileUnlock(TLIB_LOCK_TARVINFO);
    return got > 0 && strcasecmp(value, "yes") == 0 ? 1 : 0;
}
