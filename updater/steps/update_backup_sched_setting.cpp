// Writes the command again for the scheduler tasks that the sections of a backup configuration
// name in "schedule_id". Each such task is loaded, given a command built from the tool, the format
// and the quoted section name, and saved. A failed allocation or load ends the run with -1, and
// tasks saved before it stay changed. A command that is too long or a failed save is only logged,
// and the next section follows.
#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include <cstdlib>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "steps/sched_steps.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/list.h"
#include "tarv/sched.h"
#include "tarv/tarvschedsetter.h"
#include "updater/config_steps.h"

namespace {

// The task id a section names, or 0 when it names none.
long ScheduleId(const char *conf, const char *section)
{
    char value[1024];
    if (TLIBCFileGetSectionValue(conf, section, "schedule_id", value, sizeof value) != 0)
        return 0;
    return std::strtol(value, nullptr, 10);
}

}  // namespace

int UpdateBackupSchedSetting(const char *szConf, const char *szTool, const char *szFormat)
{
    if (szConf == nullptr || szTool == nullptr || szFormat == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::ListOwner sections(TLIBCSzListAlloc(1024));
    if (sections.p == nullptr) {
        TARV_LOG(LOG_ERR, "Out of memory.");
        return -1;
    }
    // A configuration without sections, or one that cannot be listed, is no failure.
    if (TLIBCFileEnumSection(szConf, sections.addr()) <= 0)
        return 0;
    return tarv::OrOutOfMemory(-1, [&] {
        for (int i = 0; i < sections.p->nItem; ++i) {
            const char *section = TLIBCSzListGet(sections.p, i);
            const long id = section != nullptr ? ScheduleId(szConf, section) : 0;
            // Text without a number gives 0 and a stored "-1" is negative, so neither names a
            // task. The upper bound keeps the cast to int32_t from changing the id.
            if (id <= 0 || id > INT32_MAX)
                continue;
            tarv::SchedTaskOwner task(TARVSchedTaskAlloc());
            if (task.get() == nullptr) {
                TARV_LOG(LOG_ERR, "Failed to malloc task");
                return -1;
            }
            if (TARVSchedTaskLoad(static_cast<int32_t>(id), task.get()) < 0) {
                TARV_LOG(LOG_ERR, "Failed to load schedule.");
                return -1;
            }
            std::string command;
            // A section named a$b goes in as a\$b, so that the shell does not expand it inside the
            // double quotes of the format.
            if (!updt::steps::BackupCommand(szFormat, szTool, updt::steps::ShellDoubleQuoted(section), command)) {
                TARV_LOG(LOG_ERR, "Command of task [%s] too long", section);
                continue;
            }
            if (TARVSchedTaskSetCmd(task.get(), command.c_str()) != 0 || TARVSchedTaskSetCanRunAppSameTime(task.get(), 1) != 0 ||
                TARVSchedTaskSetCanRunTaskSameTime(task.get(), 1) != 0 || TARVSchedTaskSave(task.get()) < 0)
                TARV_LOG(LOG_ERR, "Save task failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        }
        return 0;
    });
}
