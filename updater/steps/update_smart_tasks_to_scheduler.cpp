#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "file/rewrite.h"
#include "steps/sched_steps.h"
#include "tarv/crontab.h"
#include "tarv/disk.h"
#include "tarv/ebox.h"
#include "tarv/error.h"
#include "tarv/sched.h"
#include "tarv/sched_backend.h"
#include "tarv/tarvschedgetter.h"
#include "tarv/tarvschedsetter.h"
#include "updater/config_steps.h"

namespace {

constexpr char kSmartTasks[] = "/usr/tarv/etc/smarttasks.info";
// "<task id>\t<lines>\t<line>": the id the task of the list's first line gets and the
// number of lines the list holds, written before the task is saved, so that a run cut off
// between the save and the line's removal is told from one cut off before the save, and
// from one cut off after the removal when the next line is the same.
constexpr char kSmartTaskMarker[] = "/usr/tarv/etc/smarttasks.info.task";
constexpr char kSmartctl[] = "/usr/tarv/bin/smartctl";
constexpr char kSmartTest[] = "/usr/tarv/bin/tarv_smart_test";
constexpr size_t kFieldMax = 15;

struct SmartLine {
    std::string disk;  // "sda"
    std::string type;  // "quick" ...
    unsigned mask = 0;
    int hour = 0;
    int minute = 0;
};

// The disk and type go into a shell command and JSON text: only names of letters, digits,
// "_" and "-" are taken.
bool IsPlainName(const std::string &s)
{
    if (s.empty() || s.size() > kFieldMax)
        return false;
    for (unsigned char c : s) {
        if (!std::isalnum(c) && c != '_' && c != '-')
            return false;
    }
    return true;
}

// "<disk>\t<type>\t<mask in hex>\t<hour>:<minute>", blanks between the fields as the old
// reader took them.
bool ParseLine(std::string_view text, SmartLine &out)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        if (end > at)
            fields.emplace_back(text.substr(at, end - at));
        at = end;
    }
    if (fields.size() < 4 || !IsPlainName(fields[0]) || !IsPlainName(fields[1]))
        return false;
    out.disk = fields[0];
    out.type = fields[1];
    return std::sscanf(fields[2].c_str(), "%x", &out.mask) == 1 &&
           std::sscanf(fields[3].c_str(), "%d:%d", &out.hour, &out.minute) == 2;
}

// The name users see, by the disk's place.
std::string TaskName(const std::string &disk)
{
    DISK_LOCATION loc;
    std::memset(&loc, 0, sizeof loc);
    if (TARVDiskPathParse(disk.c_str(), &loc) == 0) {
        char text[512];
        if (loc.container == DISK_CONTAINER_EUNIT) {
            char unit[256] = "";
            TARVEBoxDiskUnitNameGet(("/dev/" + disk).c_str(), unit, sizeof unit);
            std::snprintf(text, sizeof text, "Test on %s disk %d", unit, loc.position);
            return text;
        }
        if (loc.container == DISK_CONTAINER_ESATA)
            return "Test on eSata";
        if (loc.container == DISK_CONTAINER_INTERNAL) {
            std::snprintf(text, sizeof text, "Test on disk %d", loc.position);
            return text;
        }
    }
    return "Test on " + disk;
}

bool Fill(TARV_SCHED_TASK *task, const SmartLine &l)
{
    const std::string command = std::string(kSmartTest) + " --type=" + l.type + " --disk=sel " + l.disk;
    const std::string args =
        "{\"selected_disks\":\"" + l.disk + "\",\"test_range\":\"sel\",\"test_style\":\"" + l.type + "\"}";
    const char *action =
        l.type == "quick" ? "\"#smart:smart_desc_quick_sel#\"" : "\"#smart:smart_desc_extend_sel#\"";
    const int mask = static_cast<int>(l.mask);
    const int typeSet = mask == 127 ? TARVSchedTaskSetTypeDaily(task) : TARVSchedTaskSetTypeWeekly(task);
    return typeSet == 0 && TARVSchedTaskSetName(task, TaskName(l.disk).c_str()) == 0 &&
           TARVSchedTaskSetEnabled(task, 1) == 0 && TARVSchedTaskSetOwner(task, 0) == 0 &&
           TARVSchedTaskSetWeek(task, updt::steps::WeekFromMask(mask).c_str()) == 0 &&
           TARVSchedTaskSetRunHour(task, static_cast<uint32_t>(l.hour)) == 0 &&
           TARVSchedTaskSetLastWorkHour(task, static_cast<uint32_t>(l.hour)) == 0 &&
           TARVSchedTaskSetRunMin(task, static_cast<uint32_t>(l.minute)) == 0 &&
           TARVSchedTaskSetRepeatHour(task, 0) == 0 && TARVSchedTaskSetSimpleEditForm(task, 0) == 0 &&
           TARVSchedTaskSetCanEditName(task, 1) == 0 && TARVSchedTaskSetCanEditOwner(task, 0) == 0 &&
           TARVSchedTaskSetCanRunAppSameTime(task, 1) == 0 && TARVSchedTaskSetCanRunFromUI(task, 1) == 0 &&
           TARVSchedTaskSetListable(task, 1) == 0 && TARVSchedTaskSetApp(task, "TARV.QMX.TaskScheduler.SMART") == 0 &&
           TARVSchedTaskSetAppName(task, "#smart:smart_toolbar_smart_test#") == 0 &&
           TARVSchedTaskSetAppArgs(task, args.c_str()) == 0 && TARVSchedTaskSetAction(task, action) == 0 &&
           TARVSchedTaskSetCmd(task, command.c_str()) == 0;
}

// Takes the first line out of the list once it is done, so that a later run goes on from
// the next one and makes no task twice.
bool DropFirstLine()
{
    bool first = true;
    tarv::file::Rewrite rewrite;
    rewrite.line = [&first](std::string_view line, tarv::file::RewriteOut &out) {
        if (first) {
            first = false;
            return true;
        }
        return out.Put(line);
    };
    rewrite.end = [](tarv::file::RewriteOut &) { return tarv::file::RewriteEnd::kCommit; };
    return tarv::file::RewriteFile(kSmartTasks, rewrite) >= 0;
}

enum class Read { kOk, kCannotOpen, kFailed };

Read ReadLines(const char *path, std::vector<std::string> &lines)
{
    tarv::FilePtr fp(std::fopen(path, "re"));
    if (!fp)
        return Read::kCannotOpen;
    tarv::file::LineReader reader(fp.get());
    std::string line;
    while (reader.Next(line))
        lines.push_back(line);
    return reader.Failed() ? Read::kFailed : Read::kOk;
}

struct Marker {
    int32_t id = 0;
    size_t lines = 0;  // in the list when the marker was written
    std::string line;  // without its newline
};

std::string_view Bare(std::string_view line)
{
    return !line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
}

Marker ReadMarker()
{
    Marker marker;
    std::vector<std::string> lines;
    if (ReadLines(kSmartTaskMarker, lines) != Read::kOk || lines.size() != 1)
        return marker;
    const char *text = lines[0].c_str();
    char *end = nullptr;
    const long id = std::strtol(text, &end, 10);
    if (end == text || *end != '\t' || id <= 0 || id > INT32_MAX)
        return marker;
    const char *count = end + 1;
    const unsigned long left = std::strtoul(count, &end, 10);
    if (end == count || !std::isdigit(static_cast<unsigned char>(*count)) || *end != '\t')
        return marker;
    marker.id = static_cast<int32_t>(id);
    marker.lines = left;
    marker.line = Bare(lines[0]).substr(static_cast<size_t>(end + 1 - text));
    return marker;
}

bool WriteMarker(int32_t id, size_t lines, const std::string &line)
{
    return tarv::file::WriteWholeFile(kSmartTaskMarker,
                                      std::to_string(id) + "\t" + std::to_string(lines) + "\t" +
                                          std::string(Bare(line)) + "\n",
                                      0644) == 0;
}

bool Same(const char *a, const char *b, size_t cb) { return std::strncmp(a, b, cb) == 0; }

// The task an earlier run saved for this line before it was cut off: the marker names the
// line, the task and the list as it was before the line was taken out, and the stored task
// is the one the line gives. 0 when there is none.
int32_t EarlierTask(const Marker &marker, size_t lines, const std::string &line, const TARV_SCHED_TASK &filled,
                    TARV_SCHED_TASK *stored)
{
    if (marker.id <= 0 || marker.lines != lines || marker.line != Bare(line))
        return 0;
    if (tarvschedule_get_by_id(marker.id, stored) != 1 || stored->id != marker.id)
        return 0;
    const bool same = Same(stored->szApp, filled.szApp, sizeof filled.szApp) &&
                      Same(stored->szAppArgs, filled.szAppArgs, sizeof filled.szAppArgs) &&
                      Same(stored->szCmd, filled.szCmd, sizeof filled.szCmd) &&
                      Same(stored->szName, filled.szName, sizeof filled.szName) &&
                      Same(stored->szWeek, filled.szWeek, sizeof filled.szWeek) && stored->type == filled.type &&
                      stored->runHour == filled.runHour && stored->runMin == filled.runMin;
    return same ? marker.id : 0;
}

// Saves the task of the list's first line (the list holding lines lines): a new one, or the
// one an earlier run saved for it. The marker names the new task's id before the save.
bool SaveTask(TARV_SCHED_TASK *task, size_t lines, const std::string &line, const Marker &marker,
              TARV_SCHED_TASK *stored)
{
    const int32_t earlier = EarlierTask(marker, lines, line, *task, stored);
    if (earlier > 0)
        return TARVSchedTaskSetID(task, earlier) == 0 && TARVSchedTaskSave(task) == 0;
    int32_t next = 0;
    if (tarvschedule_id_alloc(&next) < 0 || !WriteMarker(next, lines, line) || TARVSchedTaskSave(task) < 0)
        return false;
    // Another writer took the id meanwhile: the marker names the task this line got.
    int32_t id = 0;
    return TARVSchedTaskGetID(&id, task) == 0 && (id == next || WriteMarker(id, lines, line));
}

bool RemoveMarker()
{
    return unlink(kSmartTaskMarker) == 0 || errno == ENOENT;
}

int Convert()
{
    std::vector<std::string> lines;
    switch (ReadLines(kSmartTasks, lines)) {
    case Read::kCannotOpen:
        RemoveMarker();
        unlink(kSmartTasks);
        return 0;
    case Read::kFailed:
        TARV_LOG(LOG_ERR, "Failed to read %s", kSmartTasks);
        return -1;
    case Read::kOk:
        break;
    }
    tarv::SchedTaskOwner task(TARVSchedTaskAlloc());
    tarv::SchedTaskOwner stored(TARVSchedTaskAlloc());
    if (task.get() == nullptr || stored.get() == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to new task. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    // Only the first line can have a task already: every line before it was taken out of
    // the list once its task was saved.
    Marker marker = ReadMarker();
    int lineNo = 0;
    for (const std::string &text : lines) {
        ++lineNo;
        if (TARVSchedTaskLoad(TARV_SCHED_TASK_ID_NEW, task.get()) < 0) {
            TARV_LOG(LOG_ERR, "Load default task failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        SmartLine parsed;
        if (!ParseLine(text, parsed)) {
            TARV_LOG(LOG_ERR, "Skip line %d of %s: not a disk, a test type, a week mask and a time", lineNo,
                     kSmartTasks);
        } else {
            if (!Fill(task.get(), parsed)) {
                TARV_LOG(LOG_ERR, "Fill task failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
                return -1;
            }
            if (!SaveTask(task.get(), lines.size() - static_cast<size_t>(lineNo - 1), text, marker, stored.get())) {
                TARV_LOG(LOG_ERR, "Save task failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
                return -1;
            }
        }
        marker = Marker();
        if (!DropFirstLine()) {
            TARV_LOG(LOG_ERR, "Failed to update %s. " TLIBC_ERR_FMT, kSmartTasks, TLIBC_ERR_ARGS);
            return -1;
        }
    }
    // The old test lines go only once every schedule has its task.
    TARVSCHEDULE schedule;
    for (;;) {
        std::memset(&schedule, 0, sizeof schedule);
        const int got = TARVScheduleGet(kSmartctl, &schedule);
        if (got < 0) {
            TARV_LOG(LOG_ERR, "Failed to get smartctl schedule. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        if (got == 0)
            break;
        if (TARVScheduleRemoveNoHup(kSmartctl) < 0) {
            TARV_LOG(LOG_ERR, "Failed to remove smartctl schedule. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
    }
    if (!RemoveMarker() || (unlink(kSmartTasks) != 0 && errno != ENOENT)) {
        TARV_LOG(LOG_ERR, "Failed to remove %s", kSmartTasks);
        return -1;
    }
    return 0;
}

}  // namespace

// The S.M.A.R.T. test list becomes scheduler tasks, one line at a time: a run that fails
// leaves the lines not yet converted, and the old crontab lines, for the next run.
int UpdateSmartTasksToScheduler(void)
{
    const int result = tarv::OrOutOfMemory(-1, Convert);
    if (result < 0)
        TARV_LOG(LOG_ERR, "Failed to move smarttasks.info to task scheduler");
    return result;
}
