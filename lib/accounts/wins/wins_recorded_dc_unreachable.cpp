/*
 * Checks whether the recorded domain controller can be reached on 445/tcp, the SMB port, and if
 * not, logs it and stores the reason in the join state.
 */
#include <syslog.h>

#include "tarv/net.h"
#include "wins_internal.h"

namespace tarv::wins {

bool RecordedDcUnreachable(const char *serverKey, const char *timeKey)
{
    char dc[1024] = "";
    // No recorded DC gives false as well, so false does not prove that a DC answered.
    if (TARVWinDomainInfoDCGet(serverKey, timeKey, dc, sizeof dc) != 1)
        return false;
    if (TLIBNetIsConnected(dc, 445, 5) == 1)
        return false;
    TARV_WINS_JOIN_LOG("445/tcp for DC [%s] is unreachable. Please check your network or firewall settings.", dc);
    TARVWinState1Set("TARVWinJoin1", "445/tcp is unreachable for DC. Please check the network and firewall settings.");
    return true;
}

}  // namespace tarv::wins
