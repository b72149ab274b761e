// The crontab backend's lines of "/etc/crontab": one per enabled task, in id order, at the
// end of the file, each starting the task runner with the task's id.
#include <syslog.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "backends/backend_tarvschedule.h"
#include "common/guard.h"
#include "common/log.h"
#include "crontab/crond.h"
#include "file/rewrite.h"
#include "sched/task_runner.h"
#include "sched_run_hours.h"
#include "tarv/error.h"
#include "tarv/sched.h"
#include "tarv/sched_backend.h"

namespace {

bool DayValid(uint32_t day) { return day >= 1 && day <= 31; }
bool MonthValid(uint32_t month) { return month >= 1 && month <= 12; }

// The task's crontab line without its newline; false for a task that crond could not run
// as stored (a time, day or month outside its range, a weekly task without a day): such a
// line would be refused by crond or read as other fields.
bool TaskLine(const TARV_SCHED_TASK &task, std::string &line)
{
    const std::vector<unsigned> hours = tarv::sched::RunHours(task);
    if (hours.empty())
        return false;
    std::string hourList;
    for (unsigned hour : hours) {
        if (!hourList.empty())
            hourList += ',';
        hourList += std::to_string(hour);
    }
    char days[64];
    switch (task.type) {
    case TARV_SCHED_TYPE_ONCE:
    case TARV_SCHED_TYPE_YEARLY:
        if (!DayValid(task.startDay) || !MonthValid(task.startMonth))
            return false;
        snprintf(days, sizeof(days), "%u\t%u\t*\t", static_cast<unsigned>(task.startDay),
                 static_cast<unsigned>(task.startMonth));
        break;
    case TARV_SCHED_TYPE_MONTHLY:
        if (!DayValid(task.startDay))
            return false;
        snprintf(days, sizeof(days), "%u\t*\t*\t", static_cast<unsigned>(task.startDay));
        break;
    case TARV_SCHED_TYPE_WEEKLY: {
        std::string weekdays;
        for (unsigned d = 0; d < 7; ++d) {
            if (!tarv::sched::WeekdayMarked(task, d))
                continue;
            if (!weekdays.empty())
                weekdays += ',';
            weekdays += static_cast<char>('0' + d);
        }
        if (weekdays.empty())
            return false;
        snprintf(days, sizeof(days), "*\t*\t%s\t", weekdays.c_str());
        break;
    }
    default:
        snprintf(days, sizeof(days), "*\t*\t*\t");
        break;
    }
    char text[8192];
    snprintf(text, sizeof(text), "%u\t%s\t%sroot\t%s --run id=%ld", static_cast<unsigned>(task.runMin),
             hourList.c_str(), days, tarv::sched::kTaskRunner, static_cast<long>(task.id));
    line = text;
    return true;
}

// The crontab lines of the listed tasks in the order of a listing sorted by id: the
// listing's order (the store's, reversed) with equal ids kept in it.
int Sync()
{
    struct Entry {
        int32_t id;
        bool valid;
        std::string line;
    };
    std::vector<Entry> entries;
    const int n = tarv::sched::EachStoredTask([&](TARV_SCHED_TASK *t, const char *) {
        if (t->state != TARV_SCHED_STATE_ENABLED) {
            entries.push_back({t->id, true, {}});
            return true;
        }
        std::string line;
        const bool valid = TaskLine(*t, line);
        entries.push_back({t->id, valid, std::move(line)});
        return true;
    }, false);
    if (n < 0) {
        TARV_LOG(LOG_ERR, "get task list failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    std::reverse(entries.begin(), entries.end());
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.id < b.id; });
    std::string lines;
    for (const Entry &e : entries) {
        if (!e.valid) {
            TARV_LOG(LOG_ERR, "Task [%ld] has no valid run time, so no crontab line", static_cast<long>(e.id));
            continue;
        }
        if (e.line.empty())
            continue;
        lines += e.line;
        lines += '\n';
    }
    // Without the runner's name in root's hands the old lines go too, and none are added.
    const bool runnerHeld = lines.empty() || tarv::sched::TaskRunnerHold();
    if (!runnerHeld)
        lines.clear();

    tarv::file::Rewrite rewrite;  // a crontab that cannot be opened is a failure, not a new file
    rewrite.readErrorCode = TLIB_ERR_WRITE;
    rewrite.line = [](std::string_view line, tarv::file::RewriteOut &out) {
        return line.find(tarv::sched::kTaskRunner) != std::string_view::npos || out.Put(line);
    };
    rewrite.end = [&lines](tarv::file::RewriteOut &out) {
        // A last foreign line without its newline must not run into the first task line.
        return out.EndLine() && out.Put(lines) ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kFail;
    };
    const int written = tarv::file::RewriteFile(tarv::crontab::kCrontab, rewrite);
    tarv::crontab::CrontabDrop();
    if (written < 0) {
        TARV_LOG(LOG_ERR, "sync task list failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    if (tarv::crontab::CrondPidFileExists() && !tarv::crontab::HupCrond())
        TARV_LOG(LOG_ERR, "Failed to hup crond.");
    if (!runnerHeld) {
        TLIBC_ERR_SET(TLIB_ERR_PERMISSION);
        TARV_LOG(LOG_ERR, "sync task list failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

}  // namespace

int tarvschedule_sync(void)
{
    try {
        return Sync();
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "sync task list failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
}
