// The crontab backend "tarvschedule": its init, and its task store with the operations
// that read and change it.
#define TARV_SOURCE_NAME "backends/backend_tarvschedule"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backends/backend_tarvschedule.h"
#include "backends/backend_tarvschedule_named.h"
#include "backends/backend_tarvschedule_store.h"
#include "file/file_key_line.h"
#include "file/file_section.h"
#include "common/fd.h"
#include "common/error_keep.h"
#include "common/guard.h"
#include "common/log.h"
#include "file/rewrite.h"
#include "sched_parm.h"
#include "sched_zone.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/proc.h"
#include "tarv/sched.h"
#include "tarv/sched_backend.h"

using namespace tarv::sched;

namespace {

// Whether the working copy may be read: it sits in "/tmp", where anyone may create a name,
// so only a regular file of root's that nobody else may write is taken for the store.
enum class Store { kAbsent, kAccepted, kRefused };

bool Acceptable(const struct stat &st)
{
    return S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

Store StoreCheckOnce(mode_t *pMode)
{
    struct stat st;
    if (lstat(kTaskStore, &st) != 0) {
        if (errno == ENOENT)
            return Store::kAbsent;
        TLIBC_ERR_SET(TLIB_ERR_STAT);
        TARV_LOG(LOG_ERR, "Failed to stat the task store [%s]. %m", kTaskStore);
        return Store::kRefused;
    }
    if (!Acceptable(st)) {
        TLIBC_ERR_SET(S_ISREG(st.st_mode) ? TLIB_ERR_PERMISSION : TLIB_ERR_NOT_DIR);
        TARV_LOG(LOG_ERR, "The task store [%s] is not a regular file of root's that only root may write",
                 kTaskStore);
        return Store::kRefused;
    }
    if (pMode != nullptr)
        *pMode = st.st_mode & 07777;
    return Store::kAccepted;
}

// A refused working copy would switch the scheduler off for as long as it stands: it is
// removed (root may, in the sticky "/tmp") and the working copy made again from the kept
// copy, as at start-up. Without a kept copy there is nothing to restore, and the refusal
// stands.
bool StoreRestore()
{
    int fd = open(kTaskStoreKept, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    tarv::UniqueFd kept(fd);
    struct stat st;
    if (!kept || fstat(kept.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::string content;
    char buf[8192];
    for (;;) {
        const ssize_t n = read(kept.get(), buf, sizeof(buf));
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        content.append(buf, static_cast<size_t>(n));
    }
    // A directory cannot be unlinked: the rewrite moves it aside as the copy takes its place.
    if (unlink(kTaskStore) != 0 && errno != ENOENT && errno != EISDIR)
        return false;
    TARV_LOG(LOG_ERR, "removed the task store [%s] that was not root's alone; restoring it from [%s]",
             kTaskStore, kTaskStoreKept);
    const mode_t mode = (st.st_mode & 07777) & ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
    StoreTextDrop();
    return tarv::file::WriteWholeFile(kTaskStore, content, mode, true, kTaskStoreTempStem) == 0;
}

Store StoreCheck(mode_t *pMode = nullptr)
{
    const Store store = StoreCheckOnce(pMode);
    if (store != Store::kRefused || !StoreRestore())
        return store;
    return StoreCheckOnce(pMode);
}

void ListAppend(TARV_SCHED_TASK **ppList, TARV_SCHED_TASK *tail)
{
    TARV_SCHED_TASK **end = ppList;
    while (*end != nullptr)
        end = &(*end)->next;
    *end = tail;
}

// A record to convert one section into after another: only what the conversion and the
// trigger time leave behind is cleared, not the whole record.
void TaskScratchClear(TARV_SCHED_TASK *t)
{
    auto clear = [](char *field, size_t cb) { memset(field, 0, strnlen(field, cb)); };
    clear(t->szName, sizeof t->szName);
    clear(t->szNextTriggerTime, sizeof t->szNextTriggerTime);
    clear(t->szWeek, sizeof t->szWeek);
    clear(t->szEditDialog, sizeof t->szEditDialog);
    clear(t->szEditForm, sizeof t->szEditForm);
    clear(t->szApp, sizeof t->szApp);
    clear(t->szAppName, sizeof t->szAppName);
    clear(t->szAppArgs, sizeof t->szAppArgs);
    clear(t->szAction, sizeof t->szAction);
    t->next = nullptr;
    t->backend = t->id = t->state = t->type = 0;
    t->owner = t->startYear = t->startMonth = t->startDay = t->runHour = t->runMin = t->repeatHour =
        t->lastWorkHour = 0;
    t->blSimpleEditForm = t->blListable = t->blCanEditName = t->blCanEditOwner = t->blCanRunAppSameTime =
        t->blCanRunTaskSameTime = t->blCanRunFromUI = t->blCanDeleteFromUI = t->blCanEditFromUI = 0;
}

// What the id allocation and the crontab lines read of a task (and its trigger time):
// kept per section text, so that a section converted once is not converted again.
struct TaskCore {
    int32_t id, state, type;
    uint32_t startYear, startMonth, startDay, runHour, runMin, repeatHour, lastWorkHour;
    char szWeek[TARV_SCHED_WEEK_SIZE];
};

TaskCore CoreOf(const TARV_SCHED_TASK &t)
{
    TaskCore c{t.id, t.state, t.type, t.startYear, t.startMonth, t.startDay, t.runHour, t.runMin, t.repeatHour,
               t.lastWorkHour, {}};
    memcpy(c.szWeek, t.szWeek, sizeof c.szWeek);
    return c;
}

void CoreInto(const TaskCore &c, TARV_SCHED_TASK *t)
{
    t->id = c.id;
    t->state = c.state;
    t->type = c.type;
    t->startYear = c.startYear;
    t->startMonth = c.startMonth;
    t->startDay = c.startDay;
    t->runHour = c.runHour;
    t->runMin = c.runMin;
    t->repeatHour = c.repeatHour;
    t->lastWorkHour = c.lastWorkHour;
    memcpy(t->szWeek, c.szWeek, sizeof t->szWeek);
}

// Sections that converted without a word, by their text. A conversion reads nothing but the
// section, so the same text converts the same way; sections that fail are converted (and
// logged) again at every listing.
std::unordered_map<std::string, TaskCore> &Converted()
{
    static std::unordered_map<std::string, TaskCore> converted;
    return converted;
}

// What a listing reuses from one task to the next and from one listing to the next.
struct ListScratch {
    tarv::HashOwner pairs;
    tarv::ListOwner split;
    TARV_SCHED_TASK *task = nullptr;
    size_t cmdUsed = 0;  // bytes of szCmd the last decode may have written
    ListScratch() = default;
    ListScratch(const ListScratch &) = delete;
    ListScratch &operator=(const ListScratch &) = delete;
    ~ListScratch() { free(task); }
};

bool FillScratch(ListScratch &scratch)
{
    if (scratch.pairs.p == nullptr)
        scratch.pairs.p = TLIBCSzHashAlloc(4096);
    if (scratch.split.p == nullptr)
        scratch.split.p = TLIBCSzListAlloc(0);
    if (scratch.task == nullptr)
        scratch.task = static_cast<TARV_SCHED_TASK *>(calloc(1, sizeof(TARV_SCHED_TASK)));
    if (scratch.pairs.p == nullptr || scratch.split.p == nullptr || scratch.task == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    return true;
}

ListScratch g_scratch;
bool g_scratchInUse = false;

}  // namespace

int tarv::sched::EachStoredTask(const std::function<bool(TARV_SCHED_TASK *, const char *)> &visit, bool whole)
{
    switch (StoreCheck()) {
    case Store::kAbsent:
        return 0;
    case Store::kRefused:
        return -1;
    case Store::kAccepted:
        break;
    }
    const StoreText *store = StoreTextGet();
    if (store == nullptr)
        return -1;
    if (store->names.empty())
        return 0;
    tarv::sched::ZoneHold zone;
    // A listing started from inside another one (a filter that lists) gets its own.
    ListScratch own;
    ListScratch *scratch = g_scratchInUse ? &own : &g_scratch;
    if (!FillScratch(*scratch))
        return -1;
    tarv::ScopeExit release([inUse = g_scratchInUse] { g_scratchInUse = inUse; });
    g_scratchInUse = true;
    TARV_SCHED_TASK *task = scratch->task;
    int count = 0;
    std::string line, key;
    // A converted task gets its next trigger time at every listing; one without is skipped.
    auto Deliver = [&](const char *name) {
        if (TARVSchedTaskNextTriggerTimeCalc(task) < 0) {
            TARV_LOG(LOG_ERR, "Failed to obtain next trigger time. id:[%ld]. " TLIBC_ERR_FMT,
                     static_cast<long>(task->id), TLIBC_ERR_ARGS);
            return 0;
        }
        task->backend = TARV_SCHED_BACKEND_TARVSCHEDULE;
        if (!visit(task, name))
            return -1;
        ++count;
        return 1;
    };
    std::unordered_map<std::string, TaskCore> &converted = Converted();
    for (size_t i = 0; i < store->names.size(); ++i) {
        const char *name = store->names[i].c_str();
        const std::vector<std::string_view> &lines = store->bodies[store->bodyOf[i]];
        if (!whole) {
            key.clear();
            for (std::string_view l : lines)
                key.append(l);
            const auto known = converted.find(key);
            if (known != converted.end()) {
                TaskScratchClear(task);
                CoreInto(known->second, task);
                if (Deliver(name) < 0)
                    return -1;
                continue;
            }
        }
        TLIBCSzHashClear(scratch->pairs.p);
        bool read = true;
        for (std::string_view body : lines) {
            line.assign(body);
            if (tarv::file::PairLineToHash(line, scratch->split.p, &scratch->pairs.p) < 0) {
                read = false;
                break;
            }
        }
        if (!read) {
            TARV_LOG(LOG_ERR, "Get section [%s] from [%s] failed. " TLIBC_ERR_FMT,
                     name, kTaskStore, TLIBC_ERR_ARGS);
            continue;
        }
        TaskScratchClear(task);
        memset(task->szCmd, 0, std::max(scratch->cmdUsed, strnlen(task->szCmd, sizeof task->szCmd)));
        const char *cmdText = TLIBCSzHashGetValue(scratch->pairs.p, "cmd");
        scratch->cmdUsed = std::min(sizeof task->szCmd, cmdText != nullptr ? strlen(cmdText) / 4 * 3 + 3 : 0);
        if (TARVSchedTaskFromHash(task, scratch->pairs.p) < 0) {
            TARV_LOG(LOG_ERR, "Init task from hash failed. " TLIBC_ERR_FMT,
                     TLIBC_ERR_ARGS);
            continue;
        }
        if (!whole) {
            if (converted.size() > 2 * store->names.size() + 64)
                converted.clear();
            converted.emplace(key, CoreOf(*task));
        }
        if (Deliver(name) < 0)
            return -1;
    }
    return count;
}

namespace {

int List(TARV_SCHED_TASK **pTaskList, TARV_SCHED_TASK_FILTER filter)
{
    TARV_SCHED_TASK *found = nullptr;
    int count = 0;
    const int walked = EachStoredTask([&](TARV_SCHED_TASK *scratch, const char *name) {
        auto *task = static_cast<TARV_SCHED_TASK *>(calloc(1, sizeof(TARV_SCHED_TASK)));
        if (task == nullptr) {
            TARV_LOG(LOG_ERR, "malloc TARV_SCHED_TASK failed. key:[%s]", name);
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return false;
        }
        memcpy(task, scratch, sizeof(TARV_SCHED_TASK));
        task->next = nullptr;
        if (filter != nullptr && filter(task) == 0) {
            free(task);
            return true;
        }
        task->next = found;
        found = task;
        ++count;
        return true;
    });
    if (walked < 0) {
        TARVSchedTaskListFree(&found);
        return -1;
    }
    if (count > 0)
        ListAppend(pTaskList, found);
    return count;
}

// The first positive id that no listed task has and no backup section names.
int IdAlloc(int32_t *pID)
{
    std::vector<int32_t> ids;
    const int n = EachStoredTask([&](TARV_SCHED_TASK *task, const char *) {
        ids.push_back(task->id);
        return true;
    }, false);
    if (n < 0)
        return -1;
    BackupNamedTaskIds(ids);
    std::sort(ids.begin(), ids.end());
    // Ids below 1 are not ids this backend gives, so they leave no gap to fill.
    int64_t next = 1;
    for (int32_t id : ids) {
        if (id == next)
            ++next;
        else if (id > next)
            break;
    }
    if (next > INT32_MAX) {
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        TARV_LOG(LOG_ERR, "No task id is left");
        return -1;
    }
    *pID = static_cast<int32_t>(next);
    return 0;
}

// Makes the change in one rewrite of the working copy; the kept copy gets the same new
// content before the working copy is replaced, and a kept copy that cannot be written
// leaves the working copy as it was.
int SectionWrite(int32_t id, TARV_SCHED_TASK *pTask)
{
    char section[16];
    snprintf(section, sizeof(section), "%ld", static_cast<long>(id));

    mode_t mode = 0644;
    const Store store = StoreCheck(&mode);
    if (store == Store::kRefused)
        return -1;
    if (pTask == nullptr && store == Store::kAbsent)
        return 0;

    tarv::HashOwner pairs;
    if (pTask != nullptr) {
        pairs.p = TLIBCSzHashAlloc(4096);
        if (pairs.p == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            TARV_LOG(LOG_ERR, "TLIBCSzHashAlloc failed." TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        if (TARVSchedTaskToHash(&pairs.p, pTask) < 0) {
            TARV_LOG(LOG_ERR, "Init hash from task failed. " TLIBC_ERR_FMT,
                     TLIBC_ERR_ARGS);
            return -1;
        }
    }
    tarv::file::Rewrite rewrite;
    if (!tarv::file::SectionRewrite(section, pairs.p, rewrite)) {
        TARV_LOG(LOG_ERR, "Save section [%s] to [%s] failed. " TLIBC_ERR_FMT, section,
                 kTaskStore, TLIBC_ERR_ARGS);
        return -1;
    }
    // What the change was, for the line of its failure: the section replaced, added or
    // removed, or the new store not copied into place.
    bool hadSection = false, logged = false;
    std::string temp;
    rewrite.line = [edit = rewrite.line, &hadSection, section](std::string_view line, tarv::file::RewriteOut &out) {
        hadSection = hadSection || tarv::file::IsHeaderOf(line, section);
        return edit(line, out);
    };
    // A store that is not there yet is made with the working copy's usual mode.
    if (store == Store::kAbsent)
        rewrite.createMode = mode;
    rewrite.tempStem = kTaskStoreTempStem;
    rewrite.keepCopy = true;
    rewrite.end = [edit = rewrite.end, mode, &logged, &temp](tarv::file::RewriteOut &out) {
        temp = out.TempPath();
        const tarv::file::RewriteEnd end = edit(out);
        if (end != tarv::file::RewriteEnd::kCommit)
            return end;
        if (tarv::file::WriteWholeFile(kTaskStoreKept, out.Written(), mode) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
            TARV_LOG(LOG_ERR, "Copy sched conf failed. [%s] -> [%s] " TLIBC_ERR_FMT,
                     out.TempPath().c_str(), kTaskStoreKept, TLIBC_ERR_ARGS);
            logged = true;
            return tarv::file::RewriteEnd::kFail;
        }
        return tarv::file::RewriteEnd::kCommit;
    };
    tarv::file::RewriteStep failed = tarv::file::RewriteStep::kNone;
    rewrite.failedStep = &failed;
    const int written = tarv::file::RewriteFile(kTaskStore, rewrite);
    StoreTextDrop();
    if (written >= 0)
        return written;
    if (logged)
        return -1;
    using Step = tarv::file::RewriteStep;
    // Whether the call replaced the section or added it is the store's answer, not how far
    // the rewrite read before it failed (its temporary file is made before the first line);
    // a store that cannot be read again leaves the rewrite's own view: up to the read of the
    // old store the change has not begun, and it fails as a replace.
    const auto adds = [&] {
        if (store == Store::kAbsent)
            return true;
        tarv::ErrorKeep keep;
        const StoreText *text = StoreTextGet();
        if (text == nullptr)
            return failed != Step::kOpen && failed != Step::kRead && !hadSection;
        return std::find(text->names.begin(), text->names.end(), section) == text->names.end();
    };
    if (failed == Step::kRename || failed == Step::kDirectorySync)
        TARV_LOG(LOG_ERR, "Copy sched conf failed. [%s] -> [%s] " TLIBC_ERR_FMT, temp.c_str(), kTaskStore,
                 TLIBC_ERR_ARGS);
    else if (pTask == nullptr)
        TARV_LOG(LOG_ERR, "TLIBCFileRemoveSection [%s] from [%s] failed." TLIBC_ERR_FMT, section, kTaskStore,
                 TLIBC_ERR_ARGS);
    else if (adds())
        TARV_LOG(LOG_ERR, "Add section [%s] to [%s] failed. " TLIBC_ERR_FMT, section, kTaskStore,
                 TLIBC_ERR_ARGS);
    else
        TARV_LOG(LOG_ERR, "Save section [%s] to [%s] failed. " TLIBC_ERR_FMT, section, kTaskStore,
                 TLIBC_ERR_ARGS);
    return -1;
}

}  // namespace

int tarvschedule_init(const char *szName, TARV_SCHED_BACKEND *pBackend)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szName) || !TLIBC_CHECK_ARG(NULL != pBackend))
        return -1;
    static const char kName[] = "tarvschedule";
    if (strcmp(szName, kName) != 0) {
        TARV_LOG(LOG_ERR, "backend name is mismatch for tarvschedule!! [%s]", szName);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    memcpy(pBackend->name, kName, sizeof(kName));
    pBackend->sync = tarvschedule_sync;
    pBackend->create = tarvschedule_create;
    pBackend->edit = tarvschedule_edit;
    pBackend->delete_ = tarvschedule_delete;
    pBackend->get_default = tarvschedule_get_default;
    pBackend->owns_id = nullptr;
    pBackend->get_by_id = tarvschedule_get_by_id;
    pBackend->run = tarvschedule_run;
    pBackend->list = tarvschedule_list;
    return 0;
}

// The tasks arrive in the reverse of their order in the store, behind what the list held.
int tarvschedule_list(TARV_SCHED_TASK **pTaskList, TARV_SCHED_TASK_FILTER filter)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTaskList))
        return -1;
    return tarv::OrOutOfMemory(-1, [&] { return List(pTaskList, filter); });
}

namespace {

// The pairs of the first section of that name, as the section reader gives them, from the
// store text a listing keeps; a store that did not split is read as the reader reads it.
int SectionPairs(const char *section, TLIBSZHASH *&pairs)
{
    const StoreText *store = StoreTextGet();
    if (store == nullptr)
        return TLIBCFileGetSection(kTaskStore, section, &pairs);
    const auto at = std::find(store->names.begin(), store->names.end(), section);
    if (at == store->names.end())
        return 0;
    tarv::ListOwner split(TLIBCSzListAlloc(0));
    if (split.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    std::string line;
    for (std::string_view body : store->bodies[store->bodyOf[static_cast<size_t>(at - store->names.begin())]]) {
        line.assign(body);
        if (tarv::file::PairLineToHash(line, split.p, &pairs) < 0)
            return -1;
    }
    return pairs->nUsed;
}

}  // namespace

int tarvschedule_get_by_id(int32_t id, TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    tarv::HashOwner pairs(TLIBCSzHashAlloc(4096));
    if (pairs.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    pTask->state = TARV_SCHED_STATE_NOT_EXISTED;
    pTask->backend = TARV_SCHED_BACKEND_TARVSCHEDULE;
    switch (StoreCheck()) {
    case Store::kAbsent:
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return 0;
    case Store::kRefused:
        return -1;
    case Store::kAccepted:
        break;
    }
    char section[16];
    snprintf(section, sizeof(section), "%ld", static_cast<long>(id));
    tarv::sched::ZoneHold zone;
    const int n = tarv::OrOutOfMemory(-1, [&] { return SectionPairs(section, pairs.p); });
    if (n < 0) {
        TARV_LOG(LOG_ERR, "Get section [%s] from [%s] failed. " TLIBC_ERR_FMT, section,
                 kTaskStore, TLIBC_ERR_ARGS);
        return -1;
    }
    if (n == 0) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return 0;
    }
    if (TARVSchedTaskFromHash(pTask, pairs.p) < 0) {
        TARV_LOG(LOG_ERR, "Init task from hash failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    if (TARVSchedTaskNextTriggerTimeCalc(pTask) < 0) {
        TARV_LOG(LOG_ERR, "Failed to obtain next trigger time. id:[%ld]. " TLIBC_ERR_FMT,
                 static_cast<long>(id), TLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}

int tarvschedule_id_alloc(int32_t *pID)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pID))
        return -1;
    return tarv::OrOutOfMemory(-1, [&] { return IdAlloc(pID); });
}

// The backend and the next trigger time are left as they were.
int tarvschedule_get_default(TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    tarv::HashOwner pairs(TLIBCSzHashAlloc(1024));
    if (pairs.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "Alloc hash failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    int32_t next = 0;
    if (tarvschedule_id_alloc(&next) < 0) {
        TARV_LOG(LOG_ERR, "Get next id failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    char name[32];
    snprintf(name, sizeof(name), "Task %ld", static_cast<long>(next));
    const char *const pairsToSet[][2] = {
        {"id", "-1"},         {"name", name},       {"run hour", "0"},   {"run min", "0"},
        {"start year", "0"},  {"start month", "0"}, {"start day", "0"},  {"app", ""},
        {"app name", ""},     {"action", ""},       {"cmd", ""},         {"state", "enabled"},
        {"type", "daily"},
    };
    for (const auto &pair : pairsToSet) {
        if (TLIBCSzHashSetValue(&pairs.p, pair[0], pair[1]) < 0)
            return -1;
    }
    return TaskFillFromHash(pTask, pairs.p, false);
}

int tarvschedule_create(TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    int32_t id = 0;
    if (tarvschedule_id_alloc(&id) < 0)
        return -1;
    if (pTask->szName[0] == '\0')
        snprintf(pTask->szName, sizeof(pTask->szName), "Task %ld", static_cast<long>(id));
    pTask->id = id;
    if (tarvschedule_section_write(id, pTask) < 0) {
        TARV_LOG(LOG_ERR, "set task failed. [%ld] " TLIBC_ERR_FMT, static_cast<long>(id),
                 TLIBC_ERR_ARGS);
        return -1;
    }
    if (tarvschedule_sync() < 0) {
        TARV_LOG(LOG_ERR, "sync crontab failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

// A task whose section is gone meanwhile gets it back.
int tarvschedule_edit(TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    if (tarvschedule_section_write(pTask->id, pTask) < 0) {
        TARV_LOG(LOG_ERR, "set task failed. [%ld] " TLIBC_ERR_FMT,
                 static_cast<long>(pTask->id), TLIBC_ERR_ARGS);
        return -1;
    }
    if (tarvschedule_sync() < 0) {
        TARV_LOG(LOG_ERR, "sync crontab failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int tarvschedule_delete(int32_t id)
{
    const int removed = tarvschedule_section_write(id, nullptr);
    if (removed < 0) {
        TARV_LOG(LOG_ERR, "set task failed. [%ld] " TLIBC_ERR_FMT, static_cast<long>(id),
                 TLIBC_ERR_ARGS);
        return -1;
    }
    if (removed == 0)
        return 0;
    if (tarvschedule_sync() < 0) {
        TARV_LOG(LOG_ERR, "sync crontab failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}

int tarvschedule_section_write(int32_t id, TARV_SCHED_TASK *pTask)
{
    return tarv::OrOutOfMemory(-1, [&] {
        return SectionWrite(id, pTask);
    });
}
