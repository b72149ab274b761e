/*
 * Does no work: it logs an error and returns 1 if called.
 */
#include <syslog.h>

#include "tarv/ebox.h"

int TARVEBoxUnitSignal(EBOX_HANDLE *)
{
    syslog(LOG_ERR, "%s:%d This function should not be called!!!.", __FILE_NAME__, __LINE__);
    return 1;
}
