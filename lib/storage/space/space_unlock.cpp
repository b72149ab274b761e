#include <sys/sem.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "common/log.h"
#include "space/space_internal.h"
#include "tarv/space.h"

namespace {

// The ids this process took and has not released. A child inherits the list but not
// the kernel's undo record, so the list counts only in the process that filled it.
std::mutex g_heldMutex;
std::vector<int> g_held;
pid_t g_heldPid = 0;

}  // namespace

namespace tarv::space {

void SpaceLockHeldAdd(int semId)
{
    std::lock_guard<std::mutex> guard(g_heldMutex);
    if (g_heldPid != getpid()) {
        g_held.clear();
        g_heldPid = getpid();
    }
    g_held.push_back(semId);
}

}  // namespace tarv::space

int TARVSpaceUnlock(int semId)
{
    if (semId < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    {
        // Releasing a lock not held would raise the value to 2 and let two holders in.
        std::lock_guard<std::mutex> guard(g_heldMutex);
        bool held = false;
        if (g_heldPid == getpid()) {
            for (auto it = g_held.begin(); it != g_held.end(); ++it) {
                if (*it == semId) {
                    g_held.erase(it);
                    held = true;
                    break;
                }
            }
        }
        if (!held) {
            TARV_LOG(LOG_ERR, "semaphore %d is not held by this process", semId);
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
    }
    struct sembuf op = {0, 1, SEM_UNDO};
    int r;
    while ((r = semop(semId, &op, 1)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        TARV_LOG(LOG_ERR, "semop fail semid %d errno = %m\n", semId);
        return -1;
    }
    return 0;
}
