#include <syslog.h>

#include "common/log.h"
#include "tarv/ebox.h"

// Each host is locked on its own; nothing locks a unit as a whole.
int TARVEBoxUnitWait(EBOX_HANDLE *)
{
    TARV_LOG(LOG_ERR, "This function should not be called!!!");
    return 1;
}
