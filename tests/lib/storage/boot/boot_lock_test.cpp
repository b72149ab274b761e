#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "as_user.h"
#include "tarv/boot.h"
#include "tarv_test.h"

using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

int SemValue()
{
    int id = semget(TARV_BOOT_SEM_KEY, 1, 0);
    return id < 0 ? -1 : semctl(id, 0, GETVAL);
}

bool Mounted(const std::string &path)
{
    std::ifstream in("/proc/self/mounts");
    std::string dev, mnt, rest;
    while (in >> dev >> mnt && std::getline(in, rest))
        if (mnt == path)
            return true;
    return false;
}

class BootLock : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(TARV_BOOT_INSTALL_FLAG, "0"); }
    void TearDown() override { umount(TARV_BOOT_MOUNT_POINT); }
};

}  // namespace

TEST_F(BootLock, UnlockMountsUnderTheLockAndLockUndoesIt)
{
    tarvtest::LoopDevice boot(8 << 20, TARV_BOOT_DEVICE);
    boot.Format("ext2");
    ASSERT_EQ(SemValue(), -1) << "no set before first use";

    ASSERT_EQ(TARVBootUnlock(), 0);
    EXPECT_TRUE(Mounted(TARV_BOOT_MOUNT_POINT));
    EXPECT_EQ(SemValue(), 0);
    EXPECT_EQ(ReadFile(TARV_BOOT_INSTALL_FLAG), "1");
    WriteFile(std::string(TARV_BOOT_MOUNT_POINT) + "/zImage", "kernel");

    EXPECT_EQ(TARVBootLock(), 0);
    EXPECT_FALSE(Mounted(TARV_BOOT_MOUNT_POINT));
    EXPECT_EQ(SemValue(), 1);
    EXPECT_EQ(ReadFile(TARV_BOOT_INSTALL_FLAG), "0");

    // Written data survive a fresh mount; an existing mount point is fine.
    ASSERT_EQ(TARVBootUnlock(), 0);
    EXPECT_EQ(ReadFile(std::string(TARV_BOOT_MOUNT_POINT) + "/zImage"), "kernel");
    EXPECT_EQ(TARVBootLock(), 0);
}

TEST_F(BootLock, FailedMountReleasesEverything)
{
    tarvtest::LoopDevice blank(8 << 20, TARV_BOOT_DEVICE);  // no file system on it
    EXPECT_EQ(TARVBootUnlock(), -1);
    EXPECT_FALSE(Mounted(TARV_BOOT_MOUNT_POINT));
    EXPECT_EQ(SemValue(), 1);
    EXPECT_EQ(ReadFile(TARV_BOOT_INSTALL_FLAG), "0");
    EXPECT_TRUE(tarvtest::SyslogContains("failed to mount boot device /dev/tarvboot2 /tmp/bootmnt (errno:"));
}

TEST_F(BootLock, LockWithoutMountNeverRaisesTheSemaphoreAboveOne)
{
    tarvtest::LoopDevice blank(8 << 20, TARV_BOOT_DEVICE);
    EXPECT_EQ(TARVBootUnlock(), -1);
    EXPECT_EQ(TARVBootLock(), 0);
    EXPECT_EQ(TARVBootLock(), 0);
    EXPECT_EQ(SemValue(), 1);
    EXPECT_EQ(ReadFile(TARV_BOOT_INSTALL_FLAG), "0");
}

TEST_F(BootLock, MissingInstallFlagIsLoggedAndTheMountGoesAhead)
{
    tarvtest::LoopDevice boot(8 << 20, TARV_BOOT_DEVICE);
    boot.Format("ext2");
    tarvtest::RemoveAll(TARV_BOOT_INSTALL_FLAG);
    EXPECT_EQ(TARVBootUnlock(), 0);
    EXPECT_TRUE(Mounted(TARV_BOOT_MOUNT_POINT));
    EXPECT_TRUE(tarvtest::SyslogContains("failed to open /proc/sys/kernel/tarv_install_flag"));
    EXPECT_EQ(TARVBootLock(), 0);
    EXPECT_EQ(SemValue(), 1);
}

TEST_F(BootLock, PlantedMountPointIsRefused)
{
    tarvtest::LoopDevice boot(8 << 20, TARV_BOOT_DEVICE);
    boot.Format("ext2");
    tarvtest::MakeDirs("/var/elsewhere");
    ASSERT_EQ(symlink("/var/elsewhere", TARV_BOOT_MOUNT_POINT), 0);
    EXPECT_EQ(TARVBootUnlock(), -1);
    EXPECT_FALSE(Mounted("/var/elsewhere"));
    EXPECT_EQ(SemValue(), 1);
}

TEST_F(BootLock, SecondHolderWaitsForTheFirst)
{
    tarvtest::LoopDevice boot(8 << 20, TARV_BOOT_DEVICE);
    boot.Format("ext2");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        int ok = TARVBootUnlock() == 0;
        [[maybe_unused]] ssize_t n = write(ready[1], "x", 1);
        usleep(500 * 1000);
        TARVBootLock();
        _exit(ok ? 0 : 1);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TARVBootUnlock(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(TARVBootLock(), 0);
    EXPECT_EQ(SemValue(), 1);
}

TEST_F(BootLock, LockNeverUnmountsThroughAPlantedLink)
{
    // Another user's link at the mount point's name names a file system elsewhere.
    tarvtest::MakeDirs("/var/victim");
    ASSERT_EQ(mount("tmpfs", "/var/victim", "tmpfs", 0, "size=1m"), 0);
    ASSERT_EQ(symlink("/var/victim", TARV_BOOT_MOUNT_POINT), 0);
    ASSERT_EQ(lchown(TARV_BOOT_MOUNT_POINT, 1000, 1000), 0);
    TARVBootLock();
    EXPECT_TRUE(Mounted("/var/victim"));
    // Root's own link is not followed either.
    ASSERT_EQ(lchown(TARV_BOOT_MOUNT_POINT, 0, 0), 0);
    TARVBootLock();
    EXPECT_TRUE(Mounted("/var/victim"));
    umount("/var/victim");
    unlink(TARV_BOOT_MOUNT_POINT);
}

TEST_F(BootLock, ASetAnotherUserMadeFirstIsRefused)
{
    // Held at 0 by its maker, such a set would stall every boot-partition mount for the
    // whole wait; raised, it would let two writers onto the boot device.
    tarvtest::LoopDevice boot(8 << 20, TARV_BOOT_DEVICE);
    boot.Format("ext2");
    ASSERT_TRUE(tarvtest::AsUser(tarvtest::kOtherUid, [] {
        const int id = semget(TARV_BOOT_SEM_KEY, 1, IPC_CREAT | IPC_EXCL | 0666);
        return id >= 0 && semctl(id, 0, SETVAL, 0) == 0;
    }));
    const int planted = semget(TARV_BOOT_SEM_KEY, 1, 0);
    ASSERT_GE(planted, 0);
    tarvtest::SyslogClear();
    int id = -1;
    EXPECT_EQ(TARVBootSemGet(&id), 0);
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(tarvtest::SyslogContains(
        "the semaphore set of the boot device is not root's (owner 4242, creator 4242); refused"));

    // The mount goes on at once, as with any broken lock, and nothing is signalled on the
    // stranger's set.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TARVBootUnlock(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_TRUE(tarvtest::SyslogContains("Wait fail"));
    EXPECT_EQ(TARVBootLock(), 0);
    EXPECT_EQ(semctl(planted, 0, GETVAL), 0);

    // A set of root's that was handed to another user is refused as well.
    ASSERT_EQ(semctl(planted, 0, IPC_RMID), 0);
    ASSERT_EQ(TARVBootSemGet(&id), 1);
    struct semid_ds ds {};
    ASSERT_EQ(semctl(id, 0, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u);
    ds.sem_perm.uid = tarvtest::kOtherUid;
    ASSERT_EQ(semctl(id, 0, IPC_SET, &ds), 0);
    int again = -1;
    EXPECT_EQ(TARVBootSemGet(&again), 0);
    ASSERT_EQ(semctl(id, 0, IPC_RMID), 0);
}

TEST_F(BootLock, RootsSetOpenToOthersIsClosedToThem)
{
    // An older release made the set with mode 0666: it is root's, and kept, but nobody else
    // may take or raise it any more.
    const int old = semget(TARV_BOOT_SEM_KEY, 1, IPC_CREAT | IPC_EXCL | 0666);
    ASSERT_GE(old, 0);
    ASSERT_EQ(semctl(old, 0, SETVAL, 1), 0);
    int id = -1;
    ASSERT_EQ(TARVBootSemGet(&id), 1);
    EXPECT_EQ(id, old);
    struct semid_ds ds {};
    ASSERT_EQ(semctl(id, 0, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u);
    EXPECT_EQ(SemValue(), 1);
    EXPECT_TRUE(tarvtest::AsUser(tarvtest::kOtherUid, [] {
        struct sembuf up = {0, 1, 0};
        const int sid = semget(TARV_BOOT_SEM_KEY, 1, 0);
        return sid < 0 || semop(sid, &up, 1) != 0;
    }));
    EXPECT_EQ(SemValue(), 1);
}
