#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>
#include <unistd.h>

#include <string>

#include "common/log.h"
#include "file/rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/proc.h"
#include "updater/config_steps.h"

namespace {

constexpr char kNetwork[] = "/etc/sysconfig/network";
constexpr char kHostnameFile[] = "/etc/hostname";

}  // namespace

// The host name lives in "/etc/sysconfig/network"; "/etc/hostname" and the running
// system follow it, and the logger picks the new name up.
int UpdateHostnameConf(void)
{
    char name[128] = {0};
    if (TLIBCFileGetKeyValue(kNetwork, "HOSTNAME", name, sizeof(name), 0) < 1) {
        TARV_LOG(LOG_ERR, "failed to get HOSTNAME from %s" TLIBC_ERR_FMT, kNetwork, TLIBC_ERR_ARGS);
        return -1;
    }
    // /bin/hostname would take such a name for an option ("-F" reads a file).
    if (name[0] == '-') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "refused HOSTNAME %s from %s" TLIBC_ERR_FMT, name, kNetwork, TLIBC_ERR_ARGS);
        return -1;
    }

    if (tarv::file::WriteWholeFile(kHostnameFile, std::string(name) + "\n", 0644) != 0) {
        TARV_LOG(LOG_ERR, "failed to write /etc/hostname [%m]");
        return -1;
    }

    const int status = TLIBCExec("/bin/hostname", name, nullptr, nullptr, nullptr);
    if (status != 0) {
        // A program that ran and failed has not set the name either.
        if (status > 0)
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
        TARV_LOG(LOG_ERR, "failed to exec /bin/hostname %s" TLIBC_ERR_FMT, name, TLIBC_ERR_ARGS);
        return -1;
    }

    if (access("/sbin/initctl", X_OK) == 0 && access("/usr/sbin/syslog-ng", X_OK) == 0)
        (void)TLIBCExec("/sbin/initctl", "reload", "syslog-ng", nullptr, nullptr);
    return 0;
}
