// Runs three independent file commands through the system tools; a failure is logged, the next
// command still runs, and the step returns 0.
#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include "common/log.h"
#include "tarv/proc.h"
#include "updater/config_steps.h"

// The shells start from the factory profile again, without preloaded libraries.
int UpdateProfileReset(void)
{
    static const char kPreload[] = "/etc/ld.so.preload";
    static const char kAdminProfile[] = "/var/services/homes/admin/.profile";
    // With -f, rm also succeeds when the file is already gone, so a repeated run logs no error
    // here.
    if (TLIBCExec("/bin/rm", "-f", kPreload, nullptr, nullptr) != 0)
        TARV_LOG(LOG_ERR, "Fail to remove [%s]", kPreload);
    if (TLIBCExec("/bin/cp", "-f", "/etc.defaults/profile", "/etc/profile", nullptr) != 0)
        TARV_LOG(LOG_ERR, "Fail to cp [%s] to [%s]", "/etc.defaults/profile", "/etc/profile");
    if (TLIBCExec("/bin/rm", "-f", kAdminProfile, nullptr, nullptr) != 0)
        TARV_LOG(LOG_ERR, "Fail to remove [%s]", kAdminProfile);
    return 0;
}
