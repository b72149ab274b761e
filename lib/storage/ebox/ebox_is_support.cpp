#include <unistd.h>

#include "tarv/ebox.h"
#include "tarv/external.h"
#include "tarv/platform.h"

int TARVEBoxIsSupport(void)
{
    // Only a yes is remembered: a board that said no, or could not be asked, is asked
    // again next time.
    static int s_supported = 0;
    if (s_supported != 0)
        return 1;
    int fd = TARVBiosOpen();
    if (fd < 0)
        return 0;
    int reply = 0;
    int rc = TARVPlatformGet()->boardIoctl(fd, EBOX_IOCTL_SUPPORT, &reply);
    close(fd);
    if (rc == 0 && reply != 0 && reply != EBOX_SUPPORT_NONE)
        s_supported = 1;
    return s_supported;
}
