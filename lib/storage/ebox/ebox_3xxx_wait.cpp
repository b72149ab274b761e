#include <sys/ipc.h>
#include <sys/sem.h>
#include <syslog.h>

#include <cerrno>
#include <ctime>

#include "common/log.h"
#include "ebox_internal.h"

namespace tarv {

// A host's lock is held for at most a power-off's 7-second button hold; a holder that
// never lets go must not stall every later caller.
constexpr time_t kWaitBoundSec = 60;

int EBoxSemStep(EBOX_HANDLE *h, short delta)
{
    if (h == nullptr)
        return 0;
    if (h->semId < 0) {
        int id = -1;
        if (TARVEBox3xxxSemGet(h, &id) == 0) {
            TARV_LOG(LOG_ERR, "TARVEBox3xxxSemGet fail\n");
            return 0;
        }
        h->semId = id;
    }
    struct sembuf op {};
    op.sem_num = 0;
    op.sem_op = delta;
    op.sem_flg = SEM_UNDO;
    struct timespec bound {kWaitBoundSec, 0};
    int r;
    do {
        r = semtimedop(h->semId, &op, 1, &bound);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        TARV_LOG(LOG_ERR, "semop fail semid %d errno %d\n", h->semId, errno);
        return 0;
    }
    return 1;
}

}  // namespace tarv

int TARVEBox3xxxWait(EBOX_HANDLE *h) { return tarv::EBoxSemStep(h, -1); }
