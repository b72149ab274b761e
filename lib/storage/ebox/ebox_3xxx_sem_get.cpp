#include <sys/ipc.h>
#include <sys/sem.h>
#include <syslog.h>

#include <cerrno>

#include "common/log.h"
#include "tarv/ebox.h"

namespace {

union SemArg {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

}  // namespace

int TARVEBox3xxxSemGet(EBOX_HANDLE *h, int *pSemId)
{
    if (h == nullptr || pSemId == nullptr)
        return 0;
    const key_t key = static_cast<key_t>(EBOX_SEM_KEY_BASE + h->hostNo);
    // Only root drives the GPIO files: nobody else may hold or reset the lock.
    int id = semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
    if (id >= 0) {
        SemArg arg;
        arg.val = 1;
        if (semctl(id, 0, SETVAL, arg) != 0) {
            semctl(id, 0, IPC_RMID);
            return 0;
        }
        *pSemId = id;
        return 1;
    }
    if (errno != EEXIST)
        return 0;
    id = semget(key, 1, 0);
    if (id < 0)
        return 0;
    struct semid_ds ds;
    SemArg arg;
    arg.buf = &ds;
    if (semctl(id, 0, IPC_STAT, arg) != 0)
        return 0;
    if (ds.sem_perm.uid != 0 || ds.sem_perm.cuid != 0) {
        TARV_LOG(LOG_ERR, "GPIO semaphore of host %d is not root's (uid %u)",
                 h->hostNo, static_cast<unsigned>(ds.sem_perm.uid));
        return 0;
    }
    *pSemId = id;
    return 1;
}
