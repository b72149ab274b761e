/*
 * Logs an error and returns 1 whatever the handle; nothing is signalled.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/ebox.h"

int TARVEBoxUnitSignal(EBOX_HANDLE *)
{
    TARV_LOG(LOG_ERR, "This function should not be called!!!.");
    return 1;
}
