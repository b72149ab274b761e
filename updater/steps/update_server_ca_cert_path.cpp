// Copies the certificate to its new folder and deletes the old file last. The old file marks work
// still to do: once it is gone, a later run stops at the first check.
#define TARV_SOURCE_NAME "updater_lib"

#include <errno.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "common/log.h"
#include "tarv/proc.h"
#include "updater/config_steps.h"

// The web server's intermediate certificate moves to the system's certificate folder.
int UpdateServerCaCertPath(void)
{
    static const char kOld[] = "/usr/tarv/apache/conf/server-ca.crt";
    static const char kDir[] = "/usr/tarv/etc/ssl/ssl.intercrt";
    static const char kNew[] = "/usr/tarv/etc/ssl/ssl.intercrt/server-ca.crt";
    struct stat st;
    if (stat(kOld, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    // With -p a folder left by an earlier run is no error.
    if (TLIBCExec("/bin/mkdir", "-p", kDir, nullptr, nullptr) != 0) {
        TARV_LOG(LOG_ERR, "%s failed.(errno:%d/%m)", "/bin/mkdir -p /usr/tarv/etc/ssl/ssl.intercrt", errno);
        return -1;
    }
    // If the copy fails, the old file is still there for the next run.
    if (TLIBCExec("/bin/cp", kOld, kNew, nullptr, nullptr) != 0) {
        TARV_LOG(LOG_ERR, "%s failed.(errno:%d/%m)",
                 "/bin/cp /usr/tarv/apache/conf/server-ca.crt '/usr/tarv/etc/ssl/ssl.intercrt/server-ca.crt'", errno);
        return -1;
    }
    (void)unlink(kOld);
    return 0;
}
