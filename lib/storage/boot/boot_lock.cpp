// The boot-device lock (a SysV semaphore), the kernel's install flag and the mount of a
// boot-device partition at "/tmp/bootmnt".
#define TARV_SOURCE_NAME "boot_lock.c"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "common/fd.h"
#include "common/sem.h"
#include "file/file_rewrite.h"
#include "tarv/boot.h"

namespace {

// The longest wait for another holder: an install with its retries takes minutes, not
// hours, and a wait that never ends would hang the update.
constexpr time_t kWaitLimitSec = 600;

// Whether this process holds the lock through a successful wait: a release signals only
// then, so that a failed wait can never raise the semaphore above 1.
bool g_lockHeld = false;

bool SemOp(short delta, time_t waitSec = 0)
{
    int semId = -1;
    if (!TARVBootSemGet(&semId)) {
        syslog(LOG_ERR, "TARVBootSemGet fail\n");
        return false;
    }
    struct sembuf op = {0, delta, SEM_UNDO};
    struct timespec limit = {waitSec, 0};
    int r;
    while ((r = semtimedop(semId, &op, 1, waitSec ? &limit : nullptr)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        syslog(LOG_ERR, "semop fail semid %d errno %d\n", semId, errno);
        return false;
    }
    return true;
}

// Writes "1" or "0" to the kernel's install flag; false when it cannot.
bool WriteInstallFlag(char value, const char *what)
{
    tarv::UniqueFd fd(open(TARV_BOOT_INSTALL_FLAG, O_RDWR | O_CLOEXEC));
    if (!fd) {
        syslog(LOG_ERR, "%s(%d): failed to open %s", TARV_SOURCE_NAME, __LINE__, TARV_BOOT_INSTALL_FLAG);
        return false;
    }
    if (write(fd.get(), &value, 1) != 1) {
        syslog(LOG_ERR, "%s(%d): failed to %s refcnt on %s", TARV_SOURCE_NAME, __LINE__, what,
               TARV_BOOT_INSTALL_FLAG);
        return false;
    }
    return true;
}

// The mount point lives in /tmp: used only as root's own directory that nobody else can
// write, so that nothing planted there redirects a mount or an unmount.
bool MountPointOwn()
{
    struct stat st;
    return lstat(TARV_BOOT_MOUNT_POINT, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Anything else at the name is moved aside and the directory made anew.
bool MountPointReady()
{
    tarv::UniqueFd dir(tarv::file::TakeDirectory(TARV_BOOT_MOUNT_POINT, 0755));
    if (!dir) {
        syslog(LOG_ERR, "%s(%d): failed to mkdir.", TARV_SOURCE_NAME, __LINE__);
        return false;
    }
    return true;
}

}  // namespace

int TARVBootPartitionsExist(void) { return 1; }

int TARVBootSemGet(int *semId)
{
    if (semId == nullptr)
        return 0;
    // Another user's set could hold every boot-partition mount or let two writers in.
    const int id = tarv::RootSemSetGet(TARV_BOOT_SEM_KEY, "the boot device");
    if (id < 0)
        return 0;
    *semId = id;
    return 1;
}

int TARVBootSemSignal(void) { return SemOp(1) ? 1 : 0; }

int TARVBootLockRelease(void)
{
    int result = 1;
    if (TARVBootPartitionsExist() && !WriteInstallFlag('0', "dec"))
        result = 0;
    if (g_lockHeld) {
        g_lockHeld = false;
        if (!TARVBootSemSignal())
            syslog(LOG_ERR, "Signal fail");
    }
    return result;
}

int TARVBootMount(const char *device, int op)
{
    if (op != 1) {
        if (MountPointOwn())
            umount2(TARV_BOOT_MOUNT_POINT, UMOUNT_NOFOLLOW);
        TARVBootLockRelease();
        return 0;
    }

    char path[4096];
    int n = snprintf(path, sizeof(path), "%s", device ? device : TARV_BOOT_DEVICE);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path))
        return -1;

    // Never a mount without the lock, whatever kept it from us (a set someone else keeps
    // making at the key, a semaphore table they filled, a holder that outlasts the wait):
    // two writers on the boot partition can leave it unbootable, a failed step of an update
    // cannot.
    if (!g_lockHeld) {
        if (!SemOp(-1, kWaitLimitSec)) {
            syslog(LOG_ERR, "Wait fail");
            return -1;
        }
        g_lockHeld = true;
        if (TARVBootPartitionsExist())
            WriteInstallFlag('1', "inc");
    }

    if (MountPointReady()) {
        if (mount(path, TARV_BOOT_MOUNT_POINT, "ext2", MS_SILENT, nullptr) == 0)
            return 0;
        if (errno != EBUSY) {
            if (mount(path, TARV_BOOT_MOUNT_POINT, "vfat", MS_SILENT, nullptr) == 0)
                return 0;
            if (errno != EBUSY)
                syslog(LOG_ERR, "%s(%d): failed to mount boot device %s %s (errno:%d)", TARV_SOURCE_NAME, __LINE__,
                       path, TARV_BOOT_MOUNT_POINT, errno);
        }
    }
    TARVBootLockRelease();
    return -1;
}

int TARVBootUnlock(void) { return TARVBootMount(TARV_BOOT_DEVICE, 1); }
int TARVBootLock(void) { return TARVBootMount(TARV_BOOT_DEVICE, 0); }
int TARVFactoryUnlock(void) { return TARVBootMount(TARV_BOOT_FACTORY_DEVICE, 1); }
int TARVFactoryLock(void) { return TARVBootMount(TARV_BOOT_FACTORY_DEVICE, 0); }
