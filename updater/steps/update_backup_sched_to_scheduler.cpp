#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "steps/sched_steps.h"
#include "tarv/crontab.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/iscsi.h"
#include "tarv/list.h"
#include "updater/config_steps.h"

namespace {

// A section with a "schedule_id" was converted by an earlier run, and a second pass
// would write "-1" over the id of its task.
bool Converted(const char *conf, const char *section)
{
    char id[1024];
    return TLIBCFileGetSectionValue(conf, section, "schedule_id", id, sizeof id) == 0;
}

}  // namespace

int UpdateBackupSchedToScheduler(void)
{
    updt::steps::BackupTasks known;
    for (int kind = 0; kind < updt::steps::kBackupRows; ++kind) {
        const updt::steps::BackupKind &row = updt::steps::kBackupKinds[kind];
        tarv::ListOwner sections(TLIBCSzListAlloc(1024));
        if (sections.p == nullptr)
            return -1;
        if (TLIBCFileEnumSection(row.conf, sections.addr()) <= 0)
            continue;
        for (int i = 0; i < sections.p->nItem; ++i) {
            const char *section = TLIBCSzListGet(sections.p, i);
            if (section == nullptr)
                continue;
            // Older releases wrote the name into the command as it stands: that is the
            // line to find.
            const bool converted = Converted(row.conf, section);
            std::string command;
            if (!tarv::OrOutOfMemory(false, [&] { return updt::steps::BackupCommand(row.format, row.tool, section, command); })) {
                if (!converted)
                    TARV_LOG(LOG_ERR, "Command of task [%s] too long", section);
                continue;
            }
            // The old lines of a converted section are ones that a run cut off after naming
            // the task left behind: the backup would run from them as well as from its task.
            if (converted) {
                updt::steps::RemoveBackupLines(command.c_str());
                continue;
            }
            int taskKind = kind;
            if (kind == UPDT_BKP_KIND_LUN_LOCAL) {
                TARVLUNBKPTASK lun;
                std::memset(&lun, 0, sizeof lun);
                if (TARVISCSILunBkpTaskConfigGet(section, &lun) <= 0) {
                    TARV_LOG(LOG_ERR, "Failed to get task config, task = %s", section);
                    continue;
                }
                if (lun.szBkpServer[0] != '\0' || lun.szBkpIp[0] != '\0')
                    taskKind = UPDT_BKP_KIND_LUN_NET;
            }
            (void)updt::steps::BackupTaskMove(command.c_str(), row.conf, section, taskKind, known);
        }
    }
    return 0;
}
