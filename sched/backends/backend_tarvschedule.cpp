// The crontab backend "tarvschedule": its init, and its task store with the operations
// that read and change it.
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
#include <new>
#include <string>
#include <vector>

#include "backends/backend_tarvschedule.h"
#include "common/fd.h"
#include "common/guard.h"
#include "common/log.h"
#include "sched_parm.h"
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

// The one test applied both to the path in StoreCheck and to the opened descriptor in
// CopyStoreInto, so the two cannot disagree on the rules. A root-owned file of mode 0644 passes;
// 0664 fails on the group write bit.
bool Acceptable(const struct stat &st)
{
    return S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Only ENOENT counts as absent. Any other failure is a refusal, so that callers do not mistake a
// store they cannot examine for an empty one. pMode is written only when the store is accepted.
Store StoreCheck(mode_t *pMode = nullptr)
{
    struct stat st;
    // lstat does not follow a symbolic link, so a link at this name is judged as a link and
    // refused, whatever it points to.
    if (lstat(kTaskStore, &st) != 0) {
        if (errno == ENOENT)
            return Store::kAbsent;
        TLIBC_ERR_SET(TLIB_ERR_STAT);
        syslog(LOG_ERR, "%s:%d Failed to stat the task store [%s]. %m", __FILE_NAME__, __LINE__, kTaskStore);
        return Store::kRefused;
    }
    if (!Acceptable(st)) {
        TLIBC_ERR_SET(S_ISREG(st.st_mode) ? TLIB_ERR_PERMISSION : TLIB_ERR_NOT_DIR);
        syslog(LOG_ERR, "%s:%d The task store [%s] is not a regular file of root's that only root may write",
               __FILE_NAME__, __LINE__, kTaskStore);
        return Store::kRefused;
    }
    // Drops the file type and keeps the permission bits: 0100644 becomes 0644.
    if (pMode != nullptr)
        *pMode = st.st_mode & 07777;
    return Store::kAccepted;
}

// Copies the working copy into the temporary file, reading it through a descriptor that
// is checked once more, so that what is copied is what was accepted.
bool CopyStoreInto(int outFd)
{
    // O_NOFOLLOW makes the open fail if the name has become a symbolic link since StoreCheck, and
    // fstat then describes the very file that will be read.
    tarv::UniqueFd in(open(kTaskStore, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!in || fstat(in.get(), &st) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return false;
    }
    if (!Acceptable(st)) {
        TLIBC_ERR_SET(TLIB_ERR_PERMISSION);
        return false;
    }
    char buf[8192];
    for (;;) {
        // Zero is the end of the file and the only successful way out; a read interrupted by a
        // signal is tried again.
        const ssize_t n = read(in.get(), buf, sizeof(buf));
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return false;
        }
        if (!tarv::WriteAll(outFd, buf, static_cast<size_t>(n))) {
            TLIBC_ERR_SET(TLIB_ERR_WRITE);
            return false;
        }
    }
}

// Walks the links rather than the nodes, so an empty list needs no special case: end then still
// points at the caller's head pointer. The head must be null or start a null-terminated list.
void ListAppend(TARV_SCHED_TASK **ppList, TARV_SCHED_TASK *tail)
{
    TARV_SCHED_TASK **end = ppList;
    while (*end != nullptr)
        end = &(*end)->next;
    *end = tail;
}

// Returns the number of tasks added, 0 for an absent store and -1 on failure. A section that
// cannot be read, converted or scheduled is logged and skipped, so the count may be lower than the
// number of sections. The tasks are heap nodes that the caller frees with TARVSchedTaskListFree.
int List(TARV_SCHED_TASK **pTaskList, TARV_SCHED_TASK_FILTER filter)
{
    switch (StoreCheck()) {
    case Store::kAbsent:
        return 0;
    case Store::kRefused:
        return -1;
    case Store::kAccepted:
        break;
    }
    tarv::ListOwner sections(TLIBCSzListAlloc(1024));
    if (sections.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const int nSections = TLIBCFileEnumSection(kTaskStore, &sections.p);
    if (nSections <= 0)
        return nSections;
    tarv::HashOwner pairs(TLIBCSzHashAlloc(4096));
    if (pairs.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }

    TARV_SCHED_TASK *found = nullptr;
    int count = 0;
    for (int i = 0; i < nSections; ++i) {
        const char *name = TLIBCSzListGet(sections.p, i);
        // The hash is shared by all sections; without this, a key missing from one section could
        // keep the value of the section before.
        TLIBCSzHashClear(pairs.p);
        if (TLIBCFileGetSection(kTaskStore, name, &pairs.p) < 0) {
            syslog(LOG_ERR, "%s:%d Get section [%s] from [%s] failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__,
                   name, kTaskStore, TLIBC_ERR_ARGS);
            continue;
        }
        auto *task = static_cast<TARV_SCHED_TASK *>(calloc(1, sizeof(TARV_SCHED_TASK)));
        if (task == nullptr) {
            syslog(LOG_ERR, "%s:%d malloc TARV_SCHED_TASK failed. key:[%s]", __FILE_NAME__, __LINE__, name);
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            // Running out of memory drops the whole result, unlike a bad section, which costs only
            // its own task.
            TARVSchedTaskListFree(&found);
            return -1;
        }
        if (TARVSchedTaskFromHash(task, pairs.p) < 0) {
            syslog(LOG_ERR, "%s:%d Init task from hash failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__,
                   TLIBC_ERR_ARGS);
            free(task);
            continue;
        }
        if (TARVSchedTaskNextTriggerTimeCalc(task) < 0) {
            syslog(LOG_ERR, "%s:%d Failed to obtain next trigger time. id:[%ld]. " TLIBC_ERR_FMT, __FILE_NAME__,
                   __LINE__, static_cast<long>(task->id), TLIBC_ERR_ARGS);
            free(task);
            continue;
        }
        // The filter runs after the trigger time is worked out, so it can judge by that too, but
        // before the backend is set. A result of 0 drops the task.
        if (filter != nullptr && filter(task) == 0) {
            free(task);
            continue;
        }
        task->backend = TARV_SCHED_BACKEND_TARVSCHEDULE;
        // Added at the front, which needs no walk: sections 1, 2, 3 end up as 3, 2, 1.
        task->next = found;
        found = task;
        ++count;
    }
    // The caller's list is touched only here, past the last failure exit, so an error leaves it as
    // it was.
    if (count > 0)
        ListAppend(pTaskList, found);
    return count;
}

// The first positive id that no listed task has.
int IdAlloc(int32_t *pID)
{
    TARV_SCHED_TASK *tasks = nullptr;
    // No filter, so that ids of tasks in any state count as taken.
    const int n = tarvschedule_list(&tasks, nullptr);
    if (n < 0)
        return -1;
    std::vector<int32_t> ids;
    // Caught here because the task list is held by a raw pointer and would leak if the exception
    // went further.
    try {
        ids.reserve(static_cast<size_t>(n));
        for (const TARV_SCHED_TASK *t = tasks; t != nullptr; t = t->next)
            ids.push_back(t->id);
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        syslog(LOG_ERR, "%s:%d Alloc id slot failed. num:[%d] " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, n,
               TLIBC_ERR_ARGS);
        TARVSchedTaskListFree(&tasks);
        return -1;
    }
    TARVSchedTaskListFree(&tasks);
    // The gap search below relies on ascending order.
    std::sort(ids.begin(), ids.end());
    // Ids below 1 are not ids this backend gives, so they leave no gap to fill.
    int64_t next = 1;
    // With ids 1, 2, 4, next goes from 1 to 3 and the loop stops at 4, giving 3. With 1, 2, 2 the
    // second 2 is below next and is passed over, giving 3 as well.
    for (int32_t id : ids) {
        if (id == next)
            ++next;
        else if (id > next)
            break;
    }
    // next is 64 bits wide so that it can step past INT32_MAX without overflow when every positive
    // id is in use.
    if (next > INT32_MAX) {
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        syslog(LOG_ERR, "%s:%d No task id is left", __FILE_NAME__, __LINE__);
        return -1;
    }
    *pID = static_cast<int32_t>(next);
    return 0;
}

// Makes the change in a temporary file and puts it in place of both copies.
int SectionWrite(int32_t id, TARV_SCHED_TASK *pTask)
{
    // The section name is the id in decimal; the longest, "-2147483648", takes 11 characters and
    // the terminator.
    char section[16];
    snprintf(section, sizeof(section), "%ld", static_cast<long>(id));

    // The mode for a store that does not exist yet; StoreCheck replaces it with the mode of an
    // accepted one.
    mode_t mode = 0644;
    const Store store = StoreCheck(&mode);
    if (store == Store::kRefused)
        return -1;
    // There is nothing to remove from an absent store, and creating an empty one is avoided.
    if (pTask == nullptr && store == Store::kAbsent)
        return 0;

    // mkostemp writes the name it chose into the template, hence the private, writable copy.
    std::string temp = kTaskStoreTemp;
    tarv::UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        syslog(LOG_ERR, "%s:%d TLIBCFileTouch [%s] failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, temp.c_str(),
               TLIBC_ERR_ARGS);
        return -1;
    }
    // From here on the temporary file goes, unless it became the working copy.
    struct TempGuard {
        // A reference to temp, so the guard must be declared after it: locals are destroyed in
        // reverse order, and the path is still valid when the guard unlinks it.
        const std::string &path;
        bool keep = false;
        ~TempGuard()
        {
            if (!keep)
                unlink(path.c_str());
        }
    } guard{temp};

    // With an absent store the temporary file stays empty, and the section added below becomes its
    // first.
    if (store == Store::kAccepted && !CopyStoreInto(fd.get())) {
        syslog(LOG_ERR, "%s:%d Copy sched conf failed. [%s] -> [%s] " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__,
               kTaskStore, temp.c_str(), TLIBC_ERR_ARGS);
        return -1;
    }
    // Closed before the section functions work on the file by name. The result is checked because
    // a write error may only show up at close.
    if (!fd.close()) {
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }

    // A task means write the section, null means remove it.
    if (pTask != nullptr) {
        tarv::HashOwner pairs(TLIBCSzHashAlloc(4096));
        if (pairs.p == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            syslog(LOG_ERR, "%s:%d TLIBCSzHashAlloc failed." TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, TLIBC_ERR_ARGS);
            return -1;
        }
        if (TARVSchedTaskToHash(&pairs.p, pTask) < 0) {
            syslog(LOG_ERR, "%s:%d Init hash from task failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__,
                   TLIBC_ERR_ARGS);
            return -1;
        }
        const int set = TLIBCFileSetSection(temp.c_str(), section, nullptr, pairs.p, nullptr);
        if (set < 0) {
            syslog(LOG_ERR, "%s:%d Save section [%s] to [%s] failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__,
                   section, temp.c_str(), TLIBC_ERR_ARGS);
            return -1;
        }
        // A 0 from TLIBCFileSetSection is taken to mean that the section is not there yet, so it
        // is added. This is what lets create and edit share one path.
        if (set == 0 && TLIBCFileAddSection(temp.c_str(), section, pairs.p, nullptr) < 0) {
            syslog(LOG_ERR, "%s:%d Add section [%s] to [%s] failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__,
                   section, temp.c_str(), TLIBC_ERR_ARGS);
            return -1;
        }
    } else {
        const int removed = TLIBCFileRemoveSection(temp.c_str(), section);
        if (removed < 0) {
            syslog(LOG_ERR, "%s:%d TLIBCFileRemoveSection [%s] from [%s] failed." TLIBC_ERR_FMT, __FILE_NAME__,
                   __LINE__, section, temp.c_str(), TLIBC_ERR_ARGS);
            return -1;
        }
        // Nothing was removed, so both copies stay untouched and the guard deletes the temporary
        // file.
        if (removed == 0)
            return 0;
    }

    // The new content gets the working copy's mode and reaches the disk before it is used.
    tarv::UniqueFd done(open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // mkostemp creates files with mode 0600, so without fchmod the renamed store would lose the
    // mode it had.
    if (!done || fchmod(done.get(), mode) != 0 || fsync(done.get()) != 0 || !done.close()) {
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        syslog(LOG_ERR, "%s:%d Copy sched conf failed. [%s] -> [%s] " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__,
               temp.c_str(), kTaskStoreKept, TLIBC_ERR_ARGS);
        return -1;
    }
    // The kept copy is written first: if cp fails, the function returns with the working copy
    // still unchanged.
    const int copied = TLIBCExec("/bin/cp", "-f", temp.c_str(), kTaskStoreKept, nullptr);
    if (copied != 0) {
        // A positive result sets the error here; for a negative one the error already recorded is
        // left alone.
        if (copied > 0)
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
        syslog(LOG_ERR, "%s:%d Copy sched conf failed. [%s] -> [%s] " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__,
               temp.c_str(), kTaskStoreKept, TLIBC_ERR_ARGS);
        return -1;
    }
    // Renamed rather than copied: a copy onto a name in "/tmp" would follow a link planted
    // there, and readers would see a half-written store.
    if (rename(temp.c_str(), kTaskStore) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_RENAME);
        syslog(LOG_ERR, "%s:%d Copy sched conf failed. [%s] -> [%s] " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__,
               temp.c_str(), kTaskStore, TLIBC_ERR_ARGS);
        return -1;
    }
    // After the rename the temporary name no longer belongs to this call, so the guard must not
    // unlink it.
    guard.keep = true;
    return 1;
}

}  // namespace

// Fills the caller's backend table with this file's operations, provided the name matches; on a
// mismatch the table is left untouched. The scheduler reaches the functions through these
// pointers, so their signatures must stay in step with TARV_SCHED_BACKEND.
int tarvschedule_init(const char *szName, TARV_SCHED_BACKEND *pBackend)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szName) || !TLIBC_CHECK_ARG(NULL != pBackend))
        return -1;
    static const char kName[] = "tarvschedule";
    if (strcmp(szName, kName) != 0) {
        syslog(LOG_ERR, "%s:%d backend name is mismatch for tarvschedule!! [%s]", __FILE_NAME__, __LINE__, szName);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The size of kName includes the terminator, so 13 bytes are copied.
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

// Returns 1 when the task was found and filled in, 0 when it has no section or there is no store,
// and -1 on failure. Unlike the listing, which skips a task that cannot be converted or scheduled,
// this reports it as a failure.
int tarvschedule_get_by_id(int32_t id, TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    tarv::HashOwner pairs(TLIBCSzHashAlloc(4096));
    if (pairs.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Set before the store is looked at, so that a caller who gets 0 finds the task marked as not
    // existing.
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
    const int n = TLIBCFileGetSection(kTaskStore, section, &pairs.p);
    if (n < 0) {
        syslog(LOG_ERR, "%s:%d Get section [%s] from [%s] failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, section,
               kTaskStore, TLIBC_ERR_ARGS);
        return -1;
    }
    // An empty section is treated like a missing one.
    if (n == 0) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return 0;
    }
    if (TARVSchedTaskFromHash(pTask, pairs.p) < 0) {
        syslog(LOG_ERR, "%s:%d Init task from hash failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, TLIBC_ERR_ARGS);
        return -1;
    }
    if (TARVSchedTaskNextTriggerTimeCalc(pTask) < 0) {
        syslog(LOG_ERR, "%s:%d Failed to obtain next trigger time. id:[%ld]. " TLIBC_ERR_FMT, __FILE_NAME__,
               __LINE__, static_cast<long>(id), TLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}

// The id is not reserved: it counts as taken only once a section with it is in the store, so two
// calls with no write between them give the same id.
int tarvschedule_id_alloc(int32_t *pID)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pID))
        return -1;
    return IdAlloc(pID);
}

// The backend and the next trigger time are left as they were.
int tarvschedule_get_default(TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    tarv::HashOwner pairs(TLIBCSzHashAlloc(1024));
    if (pairs.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        syslog(LOG_ERR, "%s:%d Alloc hash failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, TLIBC_ERR_ARGS);
        return -1;
    }
    int32_t next = 0;
    if (tarvschedule_id_alloc(&next) < 0) {
        syslog(LOG_ERR, "%s:%d Get next id failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, TLIBC_ERR_ARGS);
        return -1;
    }
    // The name shows the id that would be given next while the id itself stays -1. With ids 1 and
    // 2 in use the default is named "Task 3"; tarvschedule_create picks the real id later.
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

// Gives the task a fresh id, overwriting the one it came with, then stores it and syncs the
// crontab. Returns 0 on success and -1 on failure. The id and any default name are set in the
// caller's task, so it can read them afterwards.
int tarvschedule_create(TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    int32_t id = 0;
    if (tarvschedule_id_alloc(&id) < 0)
        return -1;
    // Only an empty name is replaced; for id 3 it becomes "Task 3".
    if (pTask->szName[0] == '\0')
        snprintf(pTask->szName, sizeof(pTask->szName), "Task %ld", static_cast<long>(id));
    pTask->id = id;
    if (tarvschedule_section_write(id, pTask) < 0) {
        syslog(LOG_ERR, "%s:%d set task failed. [%ld] " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, static_cast<long>(id),
               TLIBC_ERR_ARGS);
        return -1;
    }
    // The store is changed before the sync, and a failed sync does not undo that: -1 here means
    // the task is stored already.
    if (tarvschedule_sync() < 0) {
        syslog(LOG_ERR, "%s:%d sync crontab failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

// A task whose section is gone meanwhile gets it back.
int tarvschedule_edit(TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    // The id in the task selects the section, so it must be the one the task was stored under.
    if (tarvschedule_section_write(pTask->id, pTask) < 0) {
        syslog(LOG_ERR, "%s:%d set task failed. [%ld] " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__,
               static_cast<long>(pTask->id), TLIBC_ERR_ARGS);
        return -1;
    }
    if (tarvschedule_sync() < 0) {
        syslog(LOG_ERR, "%s:%d sync crontab failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

// Returns 1 when the task was removed, 0 when there was none with this id and -1 on failure.
int tarvschedule_delete(int32_t id)
{
    const int removed = tarvschedule_section_write(id, nullptr);
    if (removed < 0) {
        syslog(LOG_ERR, "%s:%d set task failed. [%ld] " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, static_cast<long>(id),
               TLIBC_ERR_ARGS);
        return -1;
    }
    // The store did not change, so the crontab needs no sync.
    if (removed == 0)
        return 0;
    if (tarvschedule_sync() < 0) {
        syslog(LOG_ERR, "%s:%d sync crontab failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, TLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}

// Adds or replaces the section of id, or removes it when pTask is null. Returns 1 when the store
// was changed, 0 when there was nothing to remove and -1 on failure. It does not sync the crontab;
// create, edit and delete do that themselves afterwards.
int tarvschedule_section_write(int32_t id, TARV_SCHED_TASK *pTask)
{
    return tarv::OrOutOfMemory(-1, [&] {
        return SectionWrite(id, pTask);
    });
}
