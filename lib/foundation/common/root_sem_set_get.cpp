#include <sys/ipc.h>
#include <sys/sem.h>
#include <syslog.h>

#include <cerrno>

#include "common/log.h"
#include "common/sem.h"

namespace tarv {

namespace {

union SemArg {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

}  // namespace

int RootSemSetGet(key_t key, const char *what, SemStep *failedStep)
{
    SemStep unused;
    SemStep &step = failedStep != nullptr ? *failedStep : unused;
    // Each round removes one stranger's set; a key that someone keeps refilling is given up.
    for (int round = 0; round < 3; ++round) {
        step = SemStep::kCreate;
        int id = semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
        if (id >= 0) {
            SemArg arg;
            arg.val = 1;
            if (semctl(id, 0, SETVAL, arg) != 0) {
                const int err = errno;
                step = SemStep::kInitialise;
                // Left at 0 it would be a lock nobody holds and nobody can take.
                semctl(id, 0, IPC_RMID);
                errno = err;
                return -1;
            }
            return id;
        }
        if (errno != EEXIST)
            return -1;
        step = SemStep::kOpenExisting;
        id = semget(key, 0, 0);
        if (id < 0) {
            if (errno == ENOENT)
                continue;  // removed meanwhile
            return -1;
        }
        struct semid_ds ds;
        SemArg arg;
        arg.buf = &ds;
        if (semctl(id, 0, IPC_STAT, arg) != 0) {
            if (errno == EINVAL || errno == EIDRM)
                continue;
            return -1;
        }
        if (ds.sem_perm.uid != 0 || ds.sem_perm.cuid != 0) {
            // Root may remove any set; its maker could hold it at 0 or raise it at will.
            TARV_LOG(LOG_ERR,
                     "the semaphore set of %s is not root's (owner %u, creator %u, mode %04o); removed and made anew",
                     what, static_cast<unsigned>(ds.sem_perm.uid), static_cast<unsigned>(ds.sem_perm.cuid),
                     static_cast<unsigned>(ds.sem_perm.mode & 0777));
            if (semctl(id, 0, IPC_RMID) != 0 && errno != EINVAL && errno != EIDRM)
                return -1;
            continue;
        }
        if ((ds.sem_perm.mode & 077) != 0) {
            ds.sem_perm.mode = (ds.sem_perm.mode & ~0777u) | 0600;
            if (semctl(id, 0, IPC_SET, arg) != 0)
                return -1;
        }
        return id;
    }
    TARV_LOG(LOG_ERR, "the semaphore set of %s was made again by someone else each time; refused", what);
    errno = EPERM;
    return -1;
}

}  // namespace tarv
