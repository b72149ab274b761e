#define TARV_SOURCE_NAME "updater_lib"

#include "steps/sched_steps.h"

#include <cstdio>
#include <cstring>

#include "tarv/sched_backend.h"

namespace updt::steps {

namespace {

// The listing's filter takes no context of its own: the map it fills, for one listing.
thread_local std::map<std::pair<std::string, std::string>, int32_t> *t_collecting = nullptr;

// Notes each backup task and keeps none in the list, so that only one task at a time is
// held whatever the store's size.
int CollectBackupTask(TARV_SCHED_TASK *task)
{
    if (task->id <= 0)
        return 0;
    for (const BackupKind &kind : kBackupKinds) {
        if (std::strncmp(task->szApp, kind.app, sizeof task->szApp) == 0) {
            const std::pair<std::string, std::string> key(
                kind.app, std::string(task->szCmd, strnlen(task->szCmd, sizeof task->szCmd)));
            const auto at = t_collecting->find(key);
            if (at == t_collecting->end() || task->id < at->second)
                (*t_collecting)[key] = task->id;
            break;
        }
    }
    return 0;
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
        loaded_ = true;
    }
    const auto at = ids_.find({app, command});
    return at != ids_.end() ? at->second : 0;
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
