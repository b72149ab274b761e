#define TARV_SOURCE_NAME "updater_lib"

#include "steps/sched_steps.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/guard.h"
#include "tarv/crontab.h"
#include "tarv/file.h"
#include "tarv/list.h"
#include "tarv/sched_backend.h"

namespace updt::steps {

namespace {

// The listing's filter takes no context of its own: the map it fills, for one listing.
thread_local std::map<std::pair<std::string, std::string>, std::set<int32_t>> *t_collecting = nullptr;

// Notes each backup task and keeps none in the list, so that only one task at a time is
// held whatever the store's size.
int CollectBackupTask(TARV_SCHED_TASK *task)
{
    if (task->id <= 0)
        return 0;
    for (const BackupKind &kind : kBackupKinds) {
        if (std::strncmp(task->szApp, kind.app, sizeof task->szApp) == 0) {
            (*t_collecting)[{kind.app, std::string(task->szCmd, strnlen(task->szCmd, sizeof task->szCmd))}].insert(
                task->id);
            break;
        }
    }
    return 0;
}

// The task ids the sections of the backup configurations name.
void NamedTasks(std::set<int32_t> &owned)
{
    for (int row = 0; row < kBackupRows; ++row) {
        tarv::ListOwner sections(TLIBCSzListAlloc(1024));
        if (sections.p == nullptr)
            throw std::bad_alloc();
        if (TLIBCFileEnumSection(kBackupKinds[row].conf, sections.addr()) <= 0)
            continue;
        for (int i = 0; i < sections.p->nItem; ++i) {
            const char *section = TLIBCSzListGet(sections.p, i);
            char value[1024];
            if (section == nullptr ||
                TLIBCFileGetSectionValue(kBackupKinds[row].conf, section, "schedule_id", value, sizeof value) != 0)
                continue;
            const long id = std::strtol(value, nullptr, 10);
            if (id > 0 && id <= INT32_MAX)
                owned.insert(static_cast<int32_t>(id));
        }
    }
}

}  // namespace

int32_t BackupTasks::Find(const char *app, const std::string &command)
{
    if (!loaded_) {
        TARV_SCHED_TASK *none = nullptr;
        t_collecting = &ids_;
        const int listed = tarvschedule_list(&none, CollectBackupTask);
        t_collecting = nullptr;
        TARVSchedTaskListFree(&none);
        if (listed < 0) {
            ids_.clear();
            return -1;
        }
        NamedTasks(owned_);
        loaded_ = true;
    }
    const auto at = ids_.find({app, command});
    if (at == ids_.end())
        return 0;
    for (const int32_t id : at->second) {
        if (owned_.count(id) == 0)
            return id;
    }
    return 0;
}

void RemoveBackupLines(const char *command)
{
    // Each removal takes one line; a crontab that cannot be changed ends the walk.
    for (;;) {
        TARVSCHEDULE schedule;
        std::memset(&schedule, 0, sizeof schedule);
        if (TARVScheduleGet(command, &schedule) != 1 || TARVScheduleRemove(command) != 0)
            return;
    }
}

bool BackupCommand(const char *format, const char *tool, const std::string &name, std::string &out)
{
    char command[1024];
    const int n = std::snprintf(command, sizeof command, format, tool, name.c_str());
    if (n < 0 || static_cast<size_t>(n) >= sizeof command)
        return false;
    out = command;
    return true;
}

std::string ShellDoubleQuoted(const std::string &name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\\' || c == '"' || c == '$' || c == '`')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace updt::steps
