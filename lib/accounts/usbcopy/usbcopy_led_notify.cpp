#include <signal.h>

#include "tarv/conf.h"
#include "tarv/proc.h"
#include "tarv/usbcopy.h"

// Only the two light signals are sent. The setter also asks for 40 after a successful
// "tarvusbcam --detect"; what that notice should tell the daemon is not settled, so it is
// refused here like any other signal.
int USBCopyLedNotify(int signal)
{
    if (TLIBCConfDefaultIsYes("sdcopy") != 1 && TLIBCConfDefaultIsYes("usbcopy") != 1)
        return -1;
    if (signal != TARV_USBCOPY_LED_FITS && signal != TARV_USBCOPY_LED_NOT_FITS)
        return -1;
    const int pid = TLIBCProcReadPidFile(TARV_USBCOPY_GVRD_PID_FILE);
    if (pid <= 0)
        return -1;
    return kill(pid, signal) == 0 ? 0 : -1;
}
