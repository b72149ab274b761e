#include <cstring>

#include "proc/service_script.h"
#include "tarv/backup.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"

int TARVNetBkpService(int action)
{
    if (action != TARV_NETBKP_STOP && action != TARV_NETBKP_START) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const bool start = action == TARV_NETBKP_START;
    const char *word = start ? "start" : "stop";
    // Both services follow the switch, even when the first could not be run.
    const int rsyncd = tarv::proc::RunServiceScript("S84rsyncd.sh", {word});
    const int netbkpd = tarv::proc::RunServiceScript("S85tarvnetbkpd.sh", {word});
    if (rsyncd < 0 || netbkpd < 0)
        return -1;
    char ssh[16] = "";
    if (TLIBCFileGetKeyValue(TLIB_INFO_DEFAULTS_CONF, "supportssh", ssh, sizeof ssh, 0) <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    if (std::strcmp(ssh, "yes") != 0)
        return 0;
    // The SSH service also carries the backup's transfers: stopping the backup restarts it.
    return tarv::proc::RunServiceScript("S95sshd.sh", {start ? "start" : "restart"}) < 0 ? -1 : 0;
}
