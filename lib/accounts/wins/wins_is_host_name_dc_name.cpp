/*
 * Tells whether the host's NetBIOS name equals a DC's, ignoring case. An unreadable host name or a
 * null argument counts as different.
 */
#include <strings.h>
#include <syslog.h>

#include "wins_internal.h"

int WINIIsHostNameDCName(const char *szNetbios)
{
    char host[64] = "";
    if (WINIGetHostNetbiosName(host, sizeof host) != 0) {
        TARV_WINS_JOIN_LOG("can't get HostName");
        return 0;
    }
    if (host[0] == '\0' || szNetbios == nullptr)
        return 0;
    if (strcasecmp(host, szNetbios) != 0)
        return 0;
    TARV_WINS_JOIN_LOG("host name [%s] is the same as the DC's NetBIOS name [%s]", host, szNetbios);
    return 1;
}
