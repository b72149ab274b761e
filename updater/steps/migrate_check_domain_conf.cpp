// Takes the system out of domain mode when the model does not support it. The step asks for
// support and current state, leaves the domain through TARVWinJoin1 with blJoin at 0, and then
// clears the joined flag and the user-home setting. Its result follows the leave alone.
#define TARV_SOURCE_NAME "updater_lib"

#include <sys/file.h>
#include <syslog.h>

#include <cstring>

#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "tarv/wins.h"
#include "updater/config_steps.h"

// A model without domain support must not stay in domain mode.
int MigrateCheckDomainConf(void)
{
    constexpr const char *kStep = "MigrateCheckDomainConf";
    // Support must be exactly 1, or the enabled state exactly 0, to skip; any other answer, a
    // negative one included, does not skip by itself.
    if (MigrateIsDomainSupported() == 1 || MigrateIsDomainEnabled() == 0) {
        syslog(LOG_ERR, "%s:%d [%s] Skip removing domain config (is_support: %d, is_enabled: %d)", "updater_lib",
               __LINE__, kStep, MigrateIsDomainSupported(), MigrateIsDomainEnabled());
        return 0;
    }
    char workgroup[] = "WorkGroup";
    char empty[] = "";
    TARVWINJOIN leave;
    memset(&leave, 0, sizeof leave);
    leave.blJoin = 0;
    leave.blKeepService = 1;
    leave.szDomain = workgroup;
    leave.szUser = empty;
    leave.szPassword = empty;
    const char *status = "Success";
    int rc = 0;
    if (TARVWinJoin1(&leave) < 0) {
        syslog(LOG_ERR, "%s:%d Failed to clear domain info, errno=[0x%04X %s:%d]", "updater_lib", __LINE__,
               TLIBC_ERR_ARGS);
        status = "Failed";
        rc = -1;
    } else {
        // Once the leave has succeeded, trouble with the follow-up settings is only logged and rc
        // stays 0.
        if (TARVWinDomainJoinedSet(leave.blJoin) != 0)
            syslog(LOG_ERR, "%s:%d set domain config fail, errno=[0x%04X %s:%d]", "updater_lib", __LINE__,
                   TLIBC_ERR_ARGS);
        // The key is written only while the tarvinfo lock is held; if the lock cannot be had, the
        // old value stays.
        if (TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_EX | LOCK_NB, 5) == 0) {
            TLIBCFileSetKeyValue(TLIB_INFO_CONF, "enableduserhome", "no", TLIB_INFO_LINE_FORMAT);
            TLIBCFileUnlock(TLIB_LOCK_TARVINFO);
        } else {
            syslog(LOG_ERR, "%s:%d [%s] enableduserhome not written: tarvinfo lock not obtained [0x%04X %s:%d]",
                   "updater_lib", __LINE__, kStep, TLIBC_ERR_ARGS);
        }
    }
    syslog(LOG_ERR, "%s:%d [%s] %s to removing config of domain", "updater_lib", __LINE__, kStep, status);
    return rc;
}
