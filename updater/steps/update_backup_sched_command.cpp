// Runs UpdateBackupSchedSetting over the first four rows of kBackupKinds. Both LUN kinds share one
// configuration, so the fifth row would only repeat the work. A failing row is logged and the next
// one still runs.
#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include "common/log.h"
#include "steps/sched_steps.h"
#include "updater/config_steps.h"

// Every backup task the scheduler keeps gets its command written again.
int UpdateBackupSchedCommand(void)
{
    // Indexed by kind, so the order must follow kBackupKinds.
    static const char *const kFailures[updt::steps::kBackupRows] = {
        "UpdateBackupSchedSetting() failed, local backup.",
        "UpdateBackupSchedSetting() failed, network backup.",
        "UpdateBackupSchedSetting() failed, s3 backup",
        "UpdateBackupSchedSetting() failed, lun backup",
    };
    for (int kind = 0; kind < updt::steps::kBackupRows; ++kind) {
        const updt::steps::BackupKind &row = updt::steps::kBackupKinds[kind];
        if (UpdateBackupSchedSetting(row.conf, row.tool, row.format) != 0)
            TARV_LOG(LOG_ERR, "%s", kFailures[kind]);
    }
    return 0;
}
