#include <syslog.h>

#include "tarv/ebox.h"

// Each host is locked on its own; nothing locks a unit as a whole.
int TARVEBoxUnitWait(EBOX_HANDLE *)
{
    syslog(LOG_ERR, "%s:%d This function should not be called!!!", __FILE_NAME__, __LINE__);
    return 1;
}
