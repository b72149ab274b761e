/*
 * Checks whether the name this host would have in the realm already resolves to some other
 * machine. It resolves host.realm and compares the addresses with those of the local interfaces;
 * one match means the record is our own. The result is only a log line, and whatever cannot be
 * found out ends the check early.
 */
#include <syslog.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tarv/net.h"
#include "wins_internal.h"

void CheckDNSHostConflict(TARVWINJOIN *pJoin)
{
    char host[64] = "";
    if (WINIGetHostNetbiosName(host, sizeof host) != 0) {
        TARV_WINS_JOIN_LOG("can't get HostName");
        return;
    }
    char fqdn[256];
    const int n = snprintf(fqdn, sizeof fqdn, "%s.%s", host, pJoin->szRealm);
    // A cut-off name would ask about another host, so it is not resolved.
    if (n < 0 || static_cast<size_t>(n) >= sizeof fqdn)
        return;
    TARV_NET_ADDR addrs[20];
    memset(addrs, 0, sizeof addrs);
    // Capped at the array's size, as the loop below indexes by it.
    const int resolved = std::min(TLIBNetHostResolve(fqdn, addrs, 20, 0), 20);
    if (resolved <= 0)
        return;
    TARV_NET_IF_INFO ifs[32];
    memset(ifs, 0, sizeof ifs);
    const int nIf = TLIBNetGetInterfaceInfo(ifs, 32, TARV_NET_IF_NO_BOND_SLAVE);
    if (nIf <= 0) {
        TARV_WINS_JOIN_LOG("No net interface found.\n");
        return;
    }
    for (int i = 0; i < std::min(nIf, 32); ++i) {
        char ip[256] = "";
        if (TARVILnxGetIP(ifs[i].name, ip, sizeof ip) < 0) {
            TARV_WINS_JOIN_LOG("%s(%d) TARVILnxGetIP failed.(%X)", "CheckDNSHostConflict", __LINE__, TLIBCErrGet());
            // An address that cannot be read might have been the match, so no conflict is
            // reported.
            return;
        }
        for (int a = 0; a < resolved; ++a) {
            if (strcmp(addrs[a].address, ip) == 0)
                return;
        }
    }
    TARV_WINS_JOIN_LOG("DNS server exist [%s] record, but it seems like an another client", pJoin->szRealm);
}
