/*
 * Maps an action number to an init script run or a hang-up signal for the DDNS daemon. Actions 2
 * and 3 restart it, 1 stops it, and 4 signals it through its pid file. The result is 1 for done, 0
 * when there is no running daemon to stop or signal, and -1 for a logged failure.
 */
#include <signal.h>
#include <syslog.h>

#include "common/log.h"
#include "proc/pid_signal.h"
#include "proc/service_script.h"
#include "tarv/proc.h"
#include "tarv/service.h"

int TLIBServiceDDNSDaemonAction(int action)
{
    int rc = 0;
    switch (action) {
    case 2:
    case 3:
        rc = tarv::proc::RunServiceScript("S09DDNS.sh", {"restart"});
        break;
    case 1:
    case 4:
        // A restart works without a running daemon, so just the stop and the signal pass this
        // check.
        if (TLIBCProcNameIsRunning("/usr/tarv/sbin/ddnsd") != 1)
            return 0;
        if (action == 4) {
            // The heartbeat daemon follows the DDNS client; its hang-up failing is no failure.
            if (!tarv::proc::SignalDaemonByPidFile("/var/run/heartbeatd.pid", SIGHUP))
                TARV_LOG(LOG_ERR, "failed to [%s], ret=%d", "hang up /var/run/heartbeatd.pid", -1);
            rc = tarv::proc::SignalDaemonByPidFile("/var/run/ddnsd.pid", SIGHUP) ? 0 : -1;
        } else {
            rc = tarv::proc::RunServiceScript("S09DDNS.sh", {"stop"});
        }
        break;
    default:
        return 1;
    }
    if (rc == 0)
        return 1;
    syslog(LOG_ERR, "%s(%d) : Failed to do action %d on DDNS daemon, return value=%d", "TLIBServiceDDNSDaemonAction",
           __LINE__, action, rc);
    return -1;
}
