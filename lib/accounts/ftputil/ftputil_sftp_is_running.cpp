#include <syslog.h>

#include "tarv/ftputil.h"
#include "tarv/proc.h"

int TARVFTPUtilSFTPIsRunning(void)
{
    TARVSFTPCONFIG cfg{};
    if (TARVFTPUtilSFTPConfigGet(TARV_SFTP_CONFIG_SETTINGS, &cfg) < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to get SFTP original config.", __FILE_NAME__, __LINE__);
        return 0;
    }
    const bool enabled = cfg.enabled == 1;
    const int port = cfg.port;
    TARVFTPUtilSFTPConfigFree(&cfg);
    if (!enabled)
        return 0;
    // On port 22 SFTP is served by sshd itself, elsewhere by a daemon of its own.
    return TLIBCProcIsProcAlive(port == 22 ? "sshd" : "sftpd") == 1 ? 1 : 0;
}
