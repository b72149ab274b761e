#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/log.h"
#include "steps/sched_steps.h"
#include "tarv/crontab.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/sched.h"
#include "tarv/tarvschedgetter.h"
#include "tarv/tarvschedsetter.h"
#include "updater/config_steps.h"

namespace {

constexpr char kLineFormat[] = "\t%s=\"%s\"\n";

bool Fill(TARV_SCHED_TASK *task, const TARVSCHEDULE &s, const std::string &command, const char *section,
          const updt::steps::BackupKind &kind)
{
    return TARVSchedTaskSetID(task, TARV_SCHED_TASK_ID_NEW) == 0 && TARVSchedTaskSetCmd(task, command.c_str()) == 0 &&
           TARVSchedTaskSetEnabled(task, 1) == 0 && TARVSchedTaskSetName(task, section) == 0 &&
           TARVSchedTaskSetAppName(task, "#backup:app_name#") == 0 && TARVSchedTaskSetApp(task, kind.app) == 0 &&
           TARVSchedTaskSetAction(task, kind.action) == 0 &&
           TARVSchedTaskSetWeek(task, updt::steps::WeekFromMask(s.weekdays).c_str()) == 0 &&
           TARVSchedTaskSetTypeWeekly(task) == 0 &&
           TARVSchedTaskSetRunHour(task, static_cast<uint32_t>(s.startHour)) == 0 &&
           TARVSchedTaskSetRunMin(task, static_cast<uint32_t>(s.minute)) == 0 &&
           (s.endHour <= 0 || TARVSchedTaskSetLastWorkHour(task, static_cast<uint32_t>(s.endHour)) == 0) &&
           (s.hourStep <= 0 || TARVSchedTaskSetRepeatHour(task, static_cast<uint32_t>(s.hourStep)) == 0) &&
           TARVSchedTaskSetCanRunAppSameTime(task, 1) == 0 && TARVSchedTaskSetCanRunTaskSameTime(task, 1) == 0 &&
           TARVSchedTaskSetCanRunFromUI(task, 0) == 0 && TARVSchedTaskSetOwner(task, 0) == 0 &&
           TARVSchedTaskSetCanEditName(task, 0) == 0 && TARVSchedTaskSetCanEditOwner(task, 0) == 0;
}

int Move(const char *szCommand, const char *szConf, const char *szSection, int kind,
         updt::steps::BackupTasks &known)
{
    const updt::steps::BackupKind &row = updt::steps::kBackupKinds[kind];
    TARVSCHEDULE schedule;
    std::memset(&schedule, 0, sizeof schedule);
    int32_t id = TARV_SCHED_TASK_ID_NEW;
    const bool scheduled = TARVScheduleGet(szCommand, &schedule) == 1;
    if (scheduled) {
        // The task's command is run through the shell later: the task name (the section)
        // is quoted for the double quotes it stands in.
        std::string command;
        if (!updt::steps::BackupCommand(row.format, row.tool, updt::steps::ShellDoubleQuoted(szSection), command)) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            TARV_LOG(LOG_ERR, "Command of task [%s] too long. " TLIBC_ERR_FMT, szSection, TLIBC_ERR_ARGS);
            return -1;
        }
        tarv::SchedTaskOwner task(TARVSchedTaskAlloc());
        if (task.get() == nullptr) {
            TARV_LOG(LOG_ERR, "Failed to new task. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        // A run cut off after saving the task and before naming it in the section below
        // made it already: that task is saved again in place of a second one. A task that
        // another section names is that section's, whatever command it holds.
        const int32_t earlier = known.Find(row.app, command);
        if (earlier < 0) {
            TARV_LOG(LOG_ERR, "Failed to list the tasks. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        if (!Fill(task.get(), schedule, command, szSection, row) ||
            (earlier > 0 && TARVSchedTaskSetID(task.get(), earlier) != 0) || TARVSchedTaskSave(task.get()) < 0) {
            TARV_LOG(LOG_ERR, "Save task failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        if (TARVSchedTaskGetID(&id, task.get()) < 0) {
            TARV_LOG(LOG_ERR, "Get schedule id failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        known.Own(id);
    }
    // "schedule_id" is written last of the section's values: a section that has it is
    // done, and a run cut off before it does the whole section again. It is stored before
    // the crontab line goes, so that the task is never lost; a line left by a run cut off
    // between the two is removed by the next run.
    if (kind == UPDT_BKP_KIND_LUN_LOCAL || kind == UPDT_BKP_KIND_LUN_NET) {
        if (TLIBCFileSetSectionValue(szConf, szSection, "dest_type", kind == UPDT_BKP_KIND_LUN_LOCAL ? "0" : "1",
                                     kLineFormat) < 0)
            TARV_LOG(LOG_ERR, "TLIBCFileSetSectionValue() failed!! task=[%s], tarverr=[0x%04X]", szSection,
                     TLIBCErrGet());
    }
    char value[32];
    std::snprintf(value, sizeof value, "%ld", static_cast<long>(id));
    if (TLIBCFileSetSectionValue(szConf, szSection, "schedule_id", value, kLineFormat) < 0) {
        TARV_LOG(LOG_ERR, "TLIBCFileSetSectionValue() failed!! task=[%s], tarverr=[0x%04X]", szSection, TLIBCErrGet());
        return -1;
    }
    if (scheduled)
        updt::steps::RemoveBackupLines(szCommand);
    return 0;
}

}  // namespace

int UpdateBackupTaskToScheduler(const char *szCommand, const char *szConf, const char *szSection, int kind)
{
    updt::steps::BackupTasks known;
    return updt::steps::BackupTaskMove(szCommand, szConf, szSection, kind, known);
}

int updt::steps::BackupTaskMove(const char *szCommand, const char *szConf, const char *szSection, int kind,
                                BackupTasks &known)
{
    if (szCommand == nullptr || szConf == nullptr || szSection == nullptr || kind < UPDT_BKP_KIND_LOCAL ||
        kind > UPDT_BKP_KIND_LUN_NET) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] { return Move(szCommand, szConf, szSection, kind, known); });
}
