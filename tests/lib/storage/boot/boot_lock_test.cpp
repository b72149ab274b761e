#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "planted.h"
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

TEST_F(BootLock, WhatAnotherUserPutAtTheMountPointIsMovedAside)
{
    // A directory or a link of another user's at "/tmp/bootmnt" neither stops the update
    // nor takes the mount elsewhere: it is moved aside, never mounted on or followed.
    tarvtest::LoopDevice boot(8 << 20, TARV_BOOT_DEVICE);
    boot.Format("ext2");
    tarvtest::MakeDirs("/var/elsewhere");
    struct Case {
        const char *what;
        std::function<bool()> plant;
    } cases[] = {
        {"a directory", [] { return tarvtest::PlantAt(TARV_BOOT_MOUNT_POINT, tarvtest::Plant::kDirectory); }},
        {"a link to another folder",
         [] {
             return tarvtest::AsUser(tarvtest::kOtherUid,
                                     [] { return symlink("/var/elsewhere", TARV_BOOT_MOUNT_POINT) == 0; });
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(TARV_BOOT_MOUNT_POINT);
        for (const std::string &aside : tarvtest::MovedAside(TARV_BOOT_MOUNT_POINT))
            tarvtest::RemoveAll(aside);
        ASSERT_TRUE(c.plant());
        struct stat planted {};
        ASSERT_EQ(lstat(TARV_BOOT_MOUNT_POINT, &planted), 0);
        ASSERT_EQ(TARVBootUnlock(), 0);
        EXPECT_TRUE(Mounted(TARV_BOOT_MOUNT_POINT));
        EXPECT_FALSE(Mounted("/var/elsewhere"));
        EXPECT_EQ(SemValue(), 0);
        const std::vector<std::string> aside = tarvtest::MovedAside(TARV_BOOT_MOUNT_POINT);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_FALSE(Mounted(aside[0]));
        struct stat moved {};
        ASSERT_EQ(lstat(aside[0].c_str(), &moved), 0);
        EXPECT_EQ(moved.st_ino, planted.st_ino);
        EXPECT_EQ(moved.st_uid, tarvtest::kOtherUid);
        EXPECT_EQ(TARVBootLock(), 0);
        EXPECT_FALSE(Mounted(TARV_BOOT_MOUNT_POINT));
        EXPECT_EQ(SemValue(), 1);
    }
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

TEST_F(BootLock, ASetAnotherUserMadeFirstIsReplacedByRoots)
{
    // Held at 0 by its maker, such a set would stall every boot-partition mount for the
    // whole wait; raised, it would let two writers onto the boot device; refused, the mount
    // would go on without a lock. Root removes it and takes a set of its own.
    tarvtest::LoopDevice boot(8 << 20, TARV_BOOT_DEVICE);
    boot.Format("ext2");
    ASSERT_TRUE(tarvtest::AsUser(tarvtest::kOtherUid, [] {
        const int id = semget(TARV_BOOT_SEM_KEY, 1, IPC_CREAT | IPC_EXCL | 0666);
        return id >= 0 && semctl(id, 0, SETVAL, 0) == 0;
    }));
    const int planted = semget(TARV_BOOT_SEM_KEY, 1, 0);
    ASSERT_GE(planted, 0);
    tarvtest::SyslogClear();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(TARVBootUnlock(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_TRUE(Mounted(TARV_BOOT_MOUNT_POINT));
    EXPECT_TRUE(tarvtest::SyslogContains("the semaphore set of the boot device is not root's (owner 4242, creator "
                                         "4242, mode 0666); removed and made anew"));
    EXPECT_FALSE(tarvtest::SyslogContains("Wait fail"));

    // The lock held is root's own, closed to others, and another root process waits on it.
    const int id = semget(TARV_BOOT_SEM_KEY, 1, 0);
    ASSERT_GE(id, 0);
    EXPECT_NE(id, planted);
    struct semid_ds ds {};
    ASSERT_EQ(semctl(id, 0, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.sem_perm.uid, 0u);
    EXPECT_EQ(ds.sem_perm.cuid, 0u);
    EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u);
    EXPECT_EQ(semctl(id, 0, GETVAL), 0);
    auto otherRootTakes = [] {
        const pid_t pid = fork();
        if (pid == 0) {
            struct sembuf take = {0, -1, IPC_NOWAIT | SEM_UNDO};
            const int sid = semget(TARV_BOOT_SEM_KEY, 1, 0);
            _exit(sid >= 0 && semop(sid, &take, 1) == 0 ? 0 : errno == EAGAIN ? 1 : 2);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
    };
    EXPECT_EQ(otherRootTakes(), 1);
    EXPECT_EQ(TARVBootLock(), 0);
    EXPECT_EQ(SemValue(), 1);
    EXPECT_EQ(otherRootTakes(), 0);

    // A set of root's that was handed to another user is replaced as well.
    ds.sem_perm.uid = tarvtest::kOtherUid;
    ASSERT_EQ(semctl(id, 0, IPC_SET, &ds), 0);
    int again = -1;
    ASSERT_EQ(TARVBootSemGet(&again), 1);
    EXPECT_NE(again, id);
    ASSERT_EQ(semctl(again, 0, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.sem_perm.uid, 0u);
    EXPECT_EQ(semctl(again, 0, GETVAL), 1);
}

TEST_F(BootLock, ASemaphoreTableAnotherUserFilledStopsTheMount)
{
    // Any user can make sets until the table is full; root's set cannot be made then. A
    // mount without the lock could put two writers on the boot partition: there is none.
    tarvtest::LoopDevice boot(8 << 20, TARV_BOOT_DEVICE);
    boot.Format("ext2");
    ASSERT_TRUE(tarvtest::AsUser(tarvtest::kOtherUid, [] {
        for (int i = 0; i < 1 << 20; ++i)
            if (semget(IPC_PRIVATE, 1, IPC_CREAT | 0600) < 0)
                return errno == ENOSPC;
        return false;
    }));
    ASSERT_EQ(SemValue(), -1);
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVBootUnlock(), -1);
    EXPECT_FALSE(Mounted(TARV_BOOT_MOUNT_POINT));
    EXPECT_EQ(ReadFile(TARV_BOOT_INSTALL_FLAG), "0");
    EXPECT_TRUE(tarvtest::SyslogContains("TARVBootSemGet fail"));
    EXPECT_TRUE(tarvtest::SyslogContains("Wait fail"));
    EXPECT_EQ(TARVBootLock(), 0);
    EXPECT_EQ(ReadFile(TARV_BOOT_INSTALL_FLAG), "0");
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
