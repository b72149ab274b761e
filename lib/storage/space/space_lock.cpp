#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/fd.h"
#include "common/log.h"
#include "common/sem.h"
#include "file/file_rewrite.h"
#include "space/space_internal.h"
#include "tarv/space.h"

namespace {

struct LockKind {
    int kind;
    const char *file;
};

const LockKind kLockKinds[] = {
    {SPACE_LOCK_BATCH, SPACE_LOCK_DIR "/action_batch.lock"},
    {SPACE_LOCK_SERVICE, SPACE_LOCK_DIR "/action_service.lock"},
    {SPACE_LOCK_LVM_VG, SPACE_LOCK_DIR "/action_lvm_vg.lock"},
    {SPACE_LOCK_ISCSI_PROGRESS, SPACE_LOCK_DIR "/action_iscsi_progress.lock"},
    {SPACE_LOCK_ISCSI_LUN_CONF, SPACE_LOCK_DIR "/action_iscsi_lun_conf.lock"},
    {SPACE_LOCK_ISCSI_TRG_CONF, SPACE_LOCK_DIR "/action_iscsi_trg_conf.lock"},
    {SPACE_LOCK_ISCSI_MAPPING_CONF, SPACE_LOCK_DIR "/action_iscsi_mapping_conf.lock"},
    {SPACE_LOCK_ISCSI_ACL_CONF, SPACE_LOCK_DIR "/action_iscsi_acl_conf.lock"},
    {SPACE_LOCK_LUNBKPFILE_CONF, SPACE_LOCK_DIR "/action_lunbkpfile_conf.lock"},
    {SPACE_LOCK_ISCSI_FAMILY_CONF, SPACE_LOCK_DIR "/action_iscsi_family_conf.lock"},
    {SPACE_LOCK_ISCSI_SNAPSHOT_PROGRESS, SPACE_LOCK_DIR "/action_iscsi_snapshot_progress.lock"},
    {0, nullptr},
};

// Both directories lie under world-writable "/tmp": a planted one would let another user
// swap the lock file, and with it the key. Whatever else stands at their names is moved
// aside for directories of root's.
bool LockDirReady()
{
    tarv::UniqueFd space(tarv::file::TakeDirectory(SPACE_TMP_DIR, 0755));
    tarv::UniqueFd lock(space ? tarv::file::TakeDirectory(SPACE_LOCK_DIR, 0755) : -1);
    return static_cast<bool>(lock);
}

// Opens the lock file without following a link or truncating it, creating it (0600)
// only when it is missing.
tarv::UniqueFd OpenLockFile(const char *file)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        tarv::UniqueFd fd(open(file, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd || errno != ENOENT)
            return fd;
        fd = tarv::UniqueFd(open(file, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd || errno != EEXIST)
            return fd;
    }
    return tarv::UniqueFd();
}

// The set of the key: made with the value 1, or an existing one of root's, used as it is.
int SemSetGet(key_t key, const char *file)
{
    tarv::SemStep step;
    const int id = tarv::RootSemSetGet(key, file, &step);
    if (id < 0 && step == tarv::SemStep::kInitialise)
        TARV_LOG(LOG_ERR, "semctl fail (%s) errno = %m", file);
    else if (id < 0 && step == tarv::SemStep::kOpenExisting)
        TARV_LOG(LOG_ERR, "semget fail (%s) errno = %m", file);
    return id;
}

}  // namespace

const char *SpaceLockFileGet(int kind)
{
    for (const LockKind *k = kLockKinds; k->kind != 0; ++k)
        if (k->kind == kind)
            return k->file;
    return nullptr;
}

int TARVSpaceLock(int kind, int timeout)
{
    const char *file = SpaceLockFileGet(kind);
    if (file == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::UniqueFd fd;
    if (LockDirReady())
        fd = OpenLockFile(file);
    else
        errno = EPERM;
    if (!fd) {
        TARV_LOG(LOG_ERR, "failed to fopen(%s), errno=%m", file);
        TARV_LOG(LOG_ERR, "failed to ftok(%s), errno=%m", file);
        return -1;
    }
    const key_t key = ftok(file, 0);
    if (key == -1) {
        TARV_LOG(LOG_ERR, "failed to ftok(%s), errno=%m", file);
        TARV_LOG(LOG_ERR, "failed to ftok(%s), errno=%m", file);
        return -1;
    }
    fd.reset();
    const int semId = SemSetGet(key, file);
    if (semId < 0)
        return -1;
    struct sembuf op = {0, -1, SEM_UNDO};
    int r;
    if (timeout == -1) {
        while ((r = semop(semId, &op, 1)) != 0 && errno == EINTR) {
        }
    } else {
        // A signal does not restart the full wait: the limit holds from the first try.
        struct timespec end;
        clock_gettime(CLOCK_MONOTONIC, &end);
        end.tv_sec += timeout;
        for (;;) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            struct timespec left = {end.tv_sec - now.tv_sec, end.tv_nsec - now.tv_nsec};
            if (left.tv_nsec < 0) {
                left.tv_nsec += 1000000000L;
                --left.tv_sec;
            }
            if (left.tv_sec < 0)
                left = {0, 0};
            r = semtimedop(semId, &op, 1, &left);
            if (r == 0 || errno != EINTR)
                break;
        }
    }
    if (r != 0) {
        if (errno == EAGAIN) {
            TLIBC_ERR_SET(TLIB_ERR_TIMEOUT);
            return -1;
        }
        TARV_LOG(LOG_ERR, "semop fail semid %X errno = %m\n", semId);
        return -1;
    }
    tarv::space::SpaceLockHeldAdd(semId);
    return semId;
}
