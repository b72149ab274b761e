/*
 * Gives the host's NetBIOS name: the "netbios name" value of the Samba configuration, or else the
 * system host name. A buffer under 64 bytes is refused.
 */
#include <syslog.h>

#include <cstring>

#include "tarv/file.h"
#include "tarv/net.h"
#include "wins_internal.h"

int WINIGetHostNetbiosName(char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf < 64)
        return -1;
    if (TLIBCFileGetKeyValue(TARV_WIN_SMB_CONF, "netbios name", szBuf, cbBuf, 0) > 0)
        return 0;
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    if (TARVILnxGetHostname(szBuf) == 1)
        return 0;
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    TARV_WINS_JOIN_LOG("can't get HostName");
    return -1;
}
