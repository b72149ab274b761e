// The power-schedule backend "tarvautopower": every entry of the power schedule file shown
// as a task, its id encoding the whole entry, and the operations that change the file.
#define TARV_SOURCE_NAME "backends/backend_tarvautopower"

#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backends/backend_tarvautopower.h"
#include "common/guard.h"
#include "common/log.h"
#include "power/power_list.h"
#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/power.h"
#include "tarv/sched.h"
#include "tarv/sched_backend.h"
#include "sched_parm.h"

using namespace tarv::sched;

namespace {

// An id is a decimal picture of an entry: one digit for list and state, three for the week mask,
// two for the hour, two for the minute. The first digit is 6 or 7 for power on, 8 or 9 for power
// off, the odd one meaning enabled. Power on, enabled, every day (mask 127) at 06:30 gives
// 60000000 + 10000000 + 1270000 + 600 + 30 = 71270630.
constexpr int32_t kIdUnit = 10000000;
constexpr int32_t kOnBase = 60000000;
constexpr int32_t kOffBase = 80000000;

// Looks at the leading digit only, so the whole range 60000000 to 99999999 is claimed, whether or
// not the file holds such an entry.
bool OwnsId(int32_t id)
{
    const int32_t k = id / kIdUnit;
    return k >= 6 && k <= 9;
}

// The file stores no ids, so each entry is encoded again and compared. Of identical entries the
// first is found; -1 means none.
int Position(const TARV_POWER_SCHED *entries, int n, int32_t id, bool blPowerOff)
{
    for (int i = 0; i < n; ++i) {
        if (tarvautopower_get_from_psched(&entries[i], blPowerOff ? 1 : 0) == id)
            return i;
    }
    return -1;
}

// The tail may be a whole chain. Working on the address of the link makes an empty list no special
// case.
void ListAppend(TARV_SCHED_TASK **ppList, TARV_SCHED_TASK *tail)
{
    TARV_SCHED_TASK **end = ppList;
    while (*end != nullptr)
        end = &(*end)->next;
    *end = tail;
}

}  // namespace

// Loads one of the two lists and returns its number of entries, negative on error. The array must
// have room for TARV_POWER_SCHED_MAX entries.
int tarv::sched::PowerListGet(bool blPowerOff, TARV_POWER_SCHED *entries)
{
    PowerListRead how;
    const int n =
        PowerListLoad(blPowerOff ? TARV_POWER_LIST_OFF : TARV_POWER_LIST_ON, TARV_POWER_SCHED_MAX, entries, &how);
    // A file without the list's section (written by hand) holds no entry of it; only a
    // file that cannot be read is an error.
    if (how == PowerListRead::kNoSection)
        return 0;
    return n;
}

// Fills the registry's row for this backend. The name is checked before anything is written, so a
// refused call leaves the row as it was. The row's id is set by the registry, and dispatchers find
// a backend by its non-null slots.
int tarvautopower_init(const char *szName, TARV_SCHED_BACKEND *pBackend)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szName) || !TLIBC_CHECK_ARG(NULL != pBackend))
        return -1;
    if (strcmp(szName, "tarvautopower") != 0) {
        TARV_LOG(LOG_ERR, "backend name is mismatch for tarvautopower!! [%s]", szName);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    snprintf(pBackend->name, sizeof(pBackend->name), "%s", szName);
    pBackend->sync = tarvautopower_sync;
    pBackend->create = tarvautopower_create;
    pBackend->edit = tarvautopower_edit;
    pBackend->delete_ = tarvautopower_delete;
    pBackend->get_default = tarvautopower_get_default;
    pBackend->owns_id = tarvautopower_owns_id;
    pBackend->get_by_id = tarvautopower_get_by_id;
    pBackend->run = tarvautopower_run;
    pBackend->list = tarvautopower_list;
    return 0;
}

// Encodes an entry as its id; tarvautopower_psched_from_id is the inverse and must change together
// with it. Since the id holds the whole entry, a changed time, day or state means a new id. The
// largest sum for a valid entry, 91272359, fits an int32_t.
int32_t tarvautopower_get_from_psched(const TARV_POWER_SCHED *pSched, int blPowerOff)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pSched))
        return -1;
    return (blPowerOff != 0 ? kOffBase : kOnBase) + pSched->enabled * kIdUnit + pSched->weekmask * 10000 +
           pSched->hour * 100 + pSched->minute;
}

// Decodes an id without reading the file: 1 when it has this backend's form, 0 for a foreign id,
// whose outputs stay unwritten, and -1 for a null argument. A decoded id does not prove that the
// entry exists.
int tarvautopower_psched_from_id(int32_t id, TARV_POWER_SCHED *pSched, int *pblPowerOff)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pSched) || !TLIBC_CHECK_ARG(((void *)0) != pblPowerOff))
        return -1;
    const int32_t k = id / kIdUnit;
    if (k < 6 || k > 9)
        return 0;
    pSched->minute = static_cast<int8_t>(id % 100);
    // Drops the minute, then takes away the digits above the hour: for 71270630 that is 712706 -
    // 712700 = 6.
    pSched->hour = static_cast<int8_t>(id / 100 - (id / 10000) * 100);
    // Takes the leading digit off the upper four: 7127 - 7000 = 127.
    pSched->weekmask = static_cast<int8_t>(id / 10000 - k * 1000);
    pSched->enabled = (k == 7 || k == 9) ? 1 : 0;
    *pblPowerOff = (k == 8 || k == 9) ? 1 : 0;
    return 1;
}

int tarvautopower_owns_id(int32_t id) { return OwnsId(id) ? 1 : 0; }

// Lays a power entry over a task: state, days, time, permissions and texts, then the next trigger
// time. The id and name are not set here, so callers fill in the defaults first, then id and name,
// and call this last.
int tarvautopower_task_from_psched(TARV_SCHED_TASK *pTask, const TARV_POWER_SCHED *pSched, int blPowerOff)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask) || !TLIBC_CHECK_ARG(((void *)0) != pSched))
        return -1;
    // Through uint8_t, so that a negative weekmask is not widened into a mask with all its upper
    // bits set.
    const unsigned mask = static_cast<uint8_t>(pSched->weekmask);
    pTask->state = pSched->enabled == 1 ? TARV_SCHED_STATE_ENABLED : TARV_SCHED_STATE_DISABLED;
    // Bit 0 is the first character: mask 65, bits 0 and 6, becomes "1000001".
    for (unsigned d = 0; d < 7; ++d)
        pTask->szWeek[d] = (mask & (1U << d)) != 0 ? '1' : '0';
    pTask->szWeek[7] = '\0';
    pTask->type = mask == 127 ? TARV_SCHED_TYPE_DAILY : TARV_SCHED_TYPE_WEEKLY;
    pTask->runHour = static_cast<uint8_t>(pSched->hour);
    // The last working hour equals the run hour and nothing repeats, which leaves one start on
    // each chosen day.
    pTask->lastWorkHour = static_cast<uint8_t>(pSched->hour);
    pTask->runMin = static_cast<uint8_t>(pSched->minute);
    pTask->repeatHour = 0;
    pTask->blListable = 1;
    pTask->blCanRunAppSameTime = 1;
    pTask->blCanRunTaskSameTime = 1;
    pTask->blCanEditName = 0;
    pTask->blCanEditOwner = 0;
    // Only a power-off task can be started by hand from the UI.
    pTask->blCanRunFromUI = blPowerOff != 0 ? 1 : 0;
    const char *which = blPowerOff != 0 ? "off" : "on";
    snprintf(pTask->szApp, sizeof(pTask->szApp), "%s", "TARV.QMX.TaskScheduler.AutoPower");
    // tarvautopower_create reads this text, "poweron" or "poweroff", to choose the list, so the
    // two places must agree.
    snprintf(pTask->szAppArgs, sizeof(pTask->szAppArgs), "power%s", which);
    snprintf(pTask->szAppName, sizeof(pTask->szAppName), "%s", "#schedule:power_on_off#");
    snprintf(pTask->szAction, sizeof(pTask->szAction), "#schedule:power_%s#", which);
    pTask->backend = TARV_SCHED_BACKEND_TARVAUTOPOWER;
    // Done last, once days, type and time are in place.
    if (TARVSchedTaskNextTriggerTimeCalc(pTask) < 0) {
        TARV_LOG(LOG_ERR, "Failed to obtain next trigger time. id:[%ld]. " TLIBC_ERR_FMT,
                 static_cast<long>(pTask->id), TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

// Takes from a task what the file stores: state, days, hour and minute. Which list the entry
// belongs to is not part of it, so callers find that out from the id or the app arguments.
int tarvautopower_psched_from_task(TARV_POWER_SCHED *pSched, const TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pSched) || !TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    // Stored with the file's masks, a time out of range would come back as another time
    // (hour 40 as 8): refuse it.
    if (!TLIBC_CHECK_ARG(pTask->runHour <= 23) || !TLIBC_CHECK_ARG(pTask->runMin <= 59))
        return -1;
    int mask = 0;
    for (int d = 0; d < 7; ++d) {
        // Only the character '0' leaves a day out; a zeroed szWeek therefore means every day, mask
        // 127.
        if (pTask->szWeek[d] != '0')
            mask |= 1 << d;
    }
    // Whatever is not the enabled state is stored as disabled.
    pSched->enabled = pTask->state == TARV_SCHED_STATE_ENABLED ? 1 : 0;
    pSched->weekmask = static_cast<int8_t>(mask);
    pSched->hour = static_cast<int8_t>(pTask->runHour);
    pSched->minute = static_cast<int8_t>(pTask->runMin);
    return 0;
}

// The backend and the next trigger time are left as they were.
int tarvautopower_get_default(TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    tarv::HashOwner pairs(TLIBCSzHashAlloc(1024));
    if (pairs.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "Alloc hash failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    // The defaults are given as text pairs and go through TaskFillFromHash. The id of -1 is a
    // placeholder that callers replace afterwards.
    const char *const pairsToSet[][2] = {
        {"id", "-1"},         {"name", "Power"},       {"run hour", "0"},   {"run min", "0"},
        {"start year", "0"},  {"start month", "0"},    {"start day", "0"},  {"app", ""},
        {"action", ""},       {"cmd", ""},             {"app name", "#schedule:power_on_off#"},
        {"state", "enabled"}, {"type", "daily"},
    };
    for (const auto &pair : pairsToSet) {
        if (TLIBCSzHashSetValue(&pairs.p, pair[0], pair[1]) < 0)
            return -1;
    }
    return TaskFillFromHash(pTask, pairs.p, false);
}

// Gives 1 with the task filled, 0 when the id is foreign or no entry of the file has it, -1 on
// error. The backend field is set in each of these cases except a null task.
int tarvautopower_get_by_id(int32_t id, TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    pTask->backend = TARV_SCHED_BACKEND_TARVAUTOPOWER;
    TARV_POWER_SCHED entry;
    int blPowerOff = 0;
    if (tarvautopower_psched_from_id(id, &entry, &blPowerOff) != 1)
        return 0;
    TARV_POWER_SCHED entries[TARV_POWER_SCHED_MAX];
    const int n = PowerListGet(blPowerOff != 0, entries);
    if (n < 0) {
        TARV_LOG(LOG_ERR, "Get auto poweron conf failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    // The id alone yields the fields, but an id of a deleted or changed entry decodes just as
    // well, so the file has the last word.
    const int pos = Position(entries, n, id, blPowerOff != 0);
    if (pos < 0)
        return 0;
    // Must come before the name and id are set, since the defaults include both.
    if (tarvautopower_get_default(pTask) < 0) {
        TARV_LOG(LOG_ERR, "Get default failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    // The number is the position in the list, so it can change when an earlier entry is deleted.
    snprintf(pTask->szName, sizeof(pTask->szName), "Power%s %d", blPowerOff != 0 ? "off" : "on", pos);
    pTask->id = id;
    if (tarvautopower_task_from_psched(pTask, &entry, blPowerOff) < 0) {
        TARV_LOG(LOG_ERR, "Get task from Power schedule failed. id:[%ld]", static_cast<long>(id));
        return -1;
    }
    if (TARVSchedTaskNextTriggerTimeCalc(pTask) < 0) {
        TARV_LOG(LOG_ERR, "Failed to obtain next trigger time. id:[%ld]. " TLIBC_ERR_FMT, static_cast<long>(id),
                 TLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}

// Adds a task for each entry of both lists that the filter accepts to the end of the caller's
// list, and returns how many were added. On an error the caller's list is left as it was.
int tarvautopower_list(TARV_SCHED_TASK **pTaskList, TARV_SCHED_TASK_FILTER filter)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTaskList))
        return -1;
    TARV_SCHED_TASK *found = nullptr;
    // Frees the tasks gathered so far when a later step fails.
    tarv::ScopeExit freeFound([&] { TARVSchedTaskListFree(&found); });
    int count = 0;
    for (const bool blPowerOff : {false, true}) {
        TARV_POWER_SCHED entries[TARV_POWER_SCHED_MAX];
        const int n = PowerListGet(blPowerOff, entries);
        if (n < 0) {
            TARV_LOG(LOG_ERR, "Get auto poweron conf failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        for (int i = 0; i < n; ++i) {
            auto *task = static_cast<TARV_SCHED_TASK *>(calloc(1, sizeof(TARV_SCHED_TASK)));
            if (task == nullptr) {
                TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
                TARV_LOG(LOG_ERR, "malloc TARV_SCHED_TASK failed.");
                return -1;
            }
            // Holds task by reference, so a null assigned to it later turns the free into a no-op.
            tarv::ScopeExit freeTask([&] { free(task); });
            if (tarvautopower_get_default(task) < 0) {
                TARV_LOG(LOG_ERR, "Get default failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
                return -1;
            }
            snprintf(task->szName, sizeof(task->szName), "Power%s task %d", blPowerOff ? "Off" : "On", i);
            task->id = tarvautopower_get_from_psched(&entries[i], blPowerOff ? 1 : 0);
            if (tarvautopower_task_from_psched(task, &entries[i], blPowerOff ? 1 : 0) < 0) {
                TARV_LOG(LOG_ERR, "Get task from Power schedule failed. ");
                return -1;
            }
            // The guard above frees a rejected task as the turn ends.
            if (filter != nullptr && filter(task) == 0)
                continue;
            // Each task goes to the front, which reverses the order: power-on entries A and B and
            // power-off entry C come out as C, B, A.
            task->next = found;
            found = task;
            task = nullptr;
            ++count;
        }
    }
    if (count > 0) {
        ListAppend(pTaskList, found);
        // The tasks now belong to the caller's list; without this the guard would free them there.
        found = nullptr;
    }
    return count;
}

// The one place that changes the file, by reading a list, altering it in memory and writing it
// back whole. A null task deletes the entry with this id; otherwise that entry is replaced, or a
// new one added when the id is not found. Returns 1 when written, 0 for a foreign id or nothing to
// delete, -1 on error. The list is chosen by the id, not by the task's app arguments.
int tarvautopower_conf_write(int32_t id, TARV_SCHED_TASK *pTask)
{
    TARV_POWER_SCHED decoded;
    int blPowerOff = 0;
    if (tarvautopower_psched_from_id(id, &decoded, &blPowerOff) != 1)
        return 0;
    TARV_POWER_SCHED entries[TARV_POWER_SCHED_MAX];
    int n = PowerListGet(blPowerOff != 0, entries);
    if (n < 0) {
        TARV_LOG(LOG_ERR, "Get auto poweron conf failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    const int pos = Position(entries, n, id, blPowerOff != 0);
    if (pTask == nullptr) {
        if (pos < 0)
            return 0;
        // Closes the gap: with 5 entries and position 1, the 3 behind it move down by one.
        memmove(&entries[pos], &entries[pos + 1], sizeof(entries[0]) * static_cast<size_t>(n - pos - 1));
        --n;
    } else {
        TARV_POWER_SCHED entry;
        if (tarvautopower_psched_from_task(&entry, pTask) < 0) {
            TARV_LOG(LOG_ERR, "Convert to autopower schedule failed. ");
            return -1;
        }
        // Replacing needs no room, so a full list refuses only additions. Creating an entry that
        // already exists lands here too and makes no duplicate.
        if (pos >= 0) {
            entries[pos] = entry;
        } else if (n == TARV_POWER_SCHED_MAX) {
            TLIBC_ERR_SET(TLIB_ERR_RANGE);
            TARV_LOG(LOG_ERR, "The power schedule list is full. num:[%d]", n);
            return -1;
        } else {
            entries[n++] = entry;
        }
    }
    if (TARVAutoPowerConfSet(blPowerOff != 0 ? TARV_POWER_LIST_OFF : TARV_POWER_LIST_ON, n, entries) < 0) {
        TARV_LOG(LOG_ERR, "TARVAutoPowerConfSet failed. num:[%d] " TLIBC_ERR_FMT, n, TLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}

// Stores the task as a new entry and passes the schedule on with tarvautopower_sync. The
// conversion comes first because the id is computed from its result, and it also refuses an hour
// above 23 or a minute above 59 before the file is touched.
int tarvautopower_create(TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    TARV_POWER_SCHED entry;
    if (tarvautopower_psched_from_task(&entry, pTask) < 0) {
        TARV_LOG(LOG_ERR, "convert task from power schedule failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    int blPowerOff = 0;
    if (strcmp(pTask->szAppArgs, "poweron") == 0) {
        blPowerOff = 0;
    } else if (strcmp(pTask->szAppArgs, "poweroff") == 0) {
        blPowerOff = 1;
    } else {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "Invalid app args for power [%s]", pTask->szAppArgs);
        return -1;
    }
    // Replaces whatever id the caller had set; it also tells tarvautopower_conf_write which list
    // to use.
    pTask->id = tarvautopower_get_from_psched(&entry, blPowerOff);
    if (pTask->szName[0] == '\0')
        snprintf(pTask->szName, sizeof(pTask->szName), "%s", "Power task");
    if (tarvautopower_conf_write(pTask->id, pTask) < 0) {
        TARV_LOG(LOG_ERR, "set task failed. [%ld] " TLIBC_ERR_FMT, static_cast<long>(pTask->id), TLIBC_ERR_ARGS);
        return -1;
    }
    // Runs after the file is written, so a failure here returns -1 with the entry already stored.
    if (tarvautopower_sync() < 0) {
        TARV_LOG(LOG_ERR, "sync power hw failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

// Here pTask->id must still be the id from before the edit, because it finds the entry to replace.
// Afterwards the entry is listed under the id of its new contents, while pTask keeps the old one.
int tarvautopower_edit(TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    if (tarvautopower_conf_write(pTask->id, pTask) < 0) {
        TARV_LOG(LOG_ERR, "set task failed. [%ld] " TLIBC_ERR_FMT, static_cast<long>(pTask->id), TLIBC_ERR_ARGS);
        return -1;
    }
    if (tarvautopower_sync() < 0) {
        TARV_LOG(LOG_ERR, "sync hw autopower failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

// Returns 1 when an entry was removed, 0 when there was none, -1 on error.
int tarvautopower_delete(int32_t id)
{
    const int removed = tarvautopower_conf_write(id, nullptr);
    if (removed < 0) {
        TARV_LOG(LOG_ERR, "set task failed. [%ld] " TLIBC_ERR_FMT, static_cast<long>(id), TLIBC_ERR_ARGS);
        return -1;
    }
    // The file was not changed, so there is nothing to sync.
    if (removed == 0)
        return 0;
    if (tarvautopower_sync() < 0) {
        TARV_LOG(LOG_ERR, "sync power hw failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}

// One implementation with the crontab backend's converters; the checks are made here so
// that a refusal names this backend.
int tarvautopower_long_to_hash_str(const void *private_data, char *str, size_t cbStr)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != private_data) || !TLIBC_CHECK_ARG(NULL != str))
        return -1;
    return SignedToHashStr(private_data, str, cbStr);
}

int tarvautopower_ulong_to_hash_str(const void *private_data, char *str, size_t cbStr)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != private_data) || !TLIBC_CHECK_ARG(NULL != str))
        return -1;
    return UnsignedToHashStr(private_data, str, cbStr);
}

int tarvautopower_long_from_hash_str(void *private_data, const char *str)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != private_data) || !TLIBC_CHECK_ARG(NULL != str))
        return -1;
    return SignedFromHashStr(private_data, str);
}

int tarvautopower_ulong_from_hash_str(void *private_data, const char *str)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != private_data) || !TLIBC_CHECK_ARG(NULL != str))
        return -1;
    return UnsignedFromHashStr(private_data, str);
}

int tarvautopower_long_cmp(const void *a, const void *b)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != a) || !TLIBC_CHECK_ARG(((void *)0) != b))
        return -1;
    return SignedCompare(a, b);
}

// Kept apart from the signed comparison because the same bits can order differently: all bits set
// is -1 there, below 0, but the largest value here.
int tarvautopower_ulong_cmp(const void *a, const void *b)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != a) || !TLIBC_CHECK_ARG(((void *)0) != b))
        return -1;
    return UnsignedCompare(a, b);
}
