/*
 * Checks the locks that keep storage actions of different processes apart. Each kind has a lock
 * file, whose key leads to a set of one semaphore with the value 1 when free and 0 when held;
 * taking a lock returns the id of that set, and releasing needs the same id. Forked children act
 * as rival holders, since a hold belongs to a process. The sets and files outlive a single test,
 * so a test that takes a lock must also give it back. Ownership by root is expected throughout.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "planted.h"
#include "tarv/error.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace {

using Clock = std::chrono::steady_clock;

int Value(int semId) { return semctl(semId, 0, GETVAL); }

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A child that takes a kind and holds it until it is killed.
class Holder {
public:
    // The child reports over the pipe whether it got the lock, and the parent's read waits for
    // that byte. When the constructor returns, the lock is therefore already held or refused, with
    // no need to sleep.
    explicit Holder(int kind)
    {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const char ok = TARVSpaceLock(kind, -1) >= 0 ? 'y' : 'n';
            (void)!write(fds[1], &ok, 1);
            // The child must stay alive to keep its hold and must not run on into the test code.
            // The loop is there because pause returns after a handled signal.
            for (;;)
                pause();
        }
        // The parent closes its own write end before reading. Otherwise, if the child died without
        // writing, the read would never see the end of the pipe; now it returns and taken_ stays
        // false.
        close(fds[1]);
        char got = 0;
        (void)!read(fds[0], &got, 1);
        close(fds[0]);
        taken_ = got == 'y';
    }
    ~Holder() { Kill(); }
    bool taken() const { return taken_; }
    void Kill()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            // Waits until the child is really gone, so the lock has been given back when Kill
            // returns. Resetting pid_ lets the destructor run after an explicit Kill without
            // signalling a process id that may be in use again.
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    bool taken_ = false;
};

// Runs fn in a child; its exit status.
template <class F>
int InChild(F fn)
{
    // The child leaves through _exit, so it runs neither the remaining tests nor the parent's exit
    // handlers. A child ended by a signal gives 128, which differs from the 0 and 1 the callers
    // return.
    pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(SpaceLock, FirstTakeMakesTheFilesAndAClosedSet)
{
    const int id = TARVSpaceLock(SPACE_LOCK_LVM_VG, -1);
    ASSERT_GE(id, 0);
    struct stat st;
    ASSERT_EQ(stat(SPACE_LOCK_DIR, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(lstat("/tmp/space/lock/action_lvm_vg.lock", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    struct semid_ds ds;
    ASSERT_EQ(semctl(id, 0, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u);
    EXPECT_EQ(ds.sem_perm.uid, 0u);
    EXPECT_EQ(ds.sem_nsems, 1u);
    // Looks the set up without the create flag, so it must already exist under the key made from
    // the lock file and project id 0.
    EXPECT_EQ(semget(ftok("/tmp/space/lock/action_lvm_vg.lock", 0), 1, 0), id);
    EXPECT_EQ(Value(id), 0);
    EXPECT_EQ(TARVSpaceUnlock(id), 0);
    EXPECT_EQ(Value(id), 1);
    // The same set again.
    const int again = TARVSpaceLock(SPACE_LOCK_LVM_VG, 5);
    EXPECT_EQ(again, id);
    EXPECT_EQ(TARVSpaceUnlock(again), 0);
}

TEST(SpaceLock, AHeldKindTimesOutOthersAreFree)
{
    Holder holder(SPACE_LOCK_LVM_VG);
    ASSERT_TRUE(holder.taken());
    TLIBCErrSet(0, nullptr, 0);
    const auto start = Clock::now();
    EXPECT_EQ(TARVSpaceLock(SPACE_LOCK_LVM_VG, 1), -1);
    const double waited = Seconds(start);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_TIMEOUT);
    // The timeout is one second; 0.9 leaves room for rounding, and 5.0 allows for a slow machine
    // while still catching a wait without end.
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 5.0);

    const auto other = Clock::now();
    const int id = TARVSpaceLock(SPACE_LOCK_ISCSI_PROGRESS, 10);
    EXPECT_GE(id, 0);
    // The timeout was 10 seconds, so finishing in under 5 shows that the other kind did not wait
    // for the held one.
    EXPECT_LT(Seconds(other), 5.0);
    TARVSpaceUnlock(id);

    // The kernel gives a killed holder's lock back.
    holder.Kill();
    const auto after = Clock::now();
    const int vg = TARVSpaceLock(SPACE_LOCK_LVM_VG, 10);
    EXPECT_GE(vg, 0);
    EXPECT_LT(Seconds(after), 5.0);
    TARVSpaceUnlock(vg);
}

TEST(SpaceLock, KindsAreSingleLocksOfTheTable)
{
    // A kind must be exactly one bit of the table: 0x3 joins two, 0x800 lies past the last one and
    // 0 has none. These get no file, and taking them fails as a bad parameter without waiting.
    const struct {
        int kind;
        const char *file;
    } cases[] = {
        {0x1, "/tmp/space/lock/action_batch.lock"},
        {0x80, "/tmp/space/lock/action_service.lock"},
        {0x400, "/tmp/space/lock/action_iscsi_snapshot_progress.lock"},
        {0x3, nullptr},
        {0x800, nullptr},
        {0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const char *file = SpaceLockFileGet(c.kind);
        if (c.file == nullptr) {
            EXPECT_EQ(file, nullptr);
            TLIBCErrSet(0, nullptr, 0);
            EXPECT_EQ(TARVSpaceLock(c.kind, 1), -1);
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        } else {
            EXPECT_STREQ(file, c.file);
        }
    }
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVSpaceUnlock(-1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(SpaceLock, OnlyTheHolderReleases)
{
    const int id = TARVSpaceLock(SPACE_LOCK_LVM_VG, -1);
    ASSERT_GE(id, 0);
    // A child inherits the parent's notes, not its hold.
    EXPECT_EQ(InChild([&] { return TARVSpaceUnlock(id) == -1 && TLIBCErrGet() == TLIB_ERR_BAD_PARAMETER ? 0 : 1; }),
              0);
    // The refused release in the child must leave the semaphore untouched, so the parent still
    // holds it.
    EXPECT_EQ(Value(id), 0);
    ASSERT_EQ(TARVSpaceUnlock(id), 0);
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVSpaceUnlock(id), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(InChild([&] { return TARVSpaceUnlock(id) == -1 ? 0 : 1; }), 0);
    // Two more releases were refused, so the value is 1 and not 2 or 3. A higher value would let
    // the take below succeed while the first holder still has the lock.
    EXPECT_EQ(Value(id), 1);

    // So one taker at a time, still.
    Holder first(SPACE_LOCK_LVM_VG);
    ASSERT_TRUE(first.taken());
    EXPECT_EQ(TARVSpaceLock(SPACE_LOCK_LVM_VG, 1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_TIMEOUT);
}

TEST(SpaceLock, ASetOfAnotherUserIsReplacedByRoots)
{
    // The key is ftok of a file anyone may look at: another user can make its set first,
    // held at 0. Root removes it and takes a set of its own.
    tarvtest::MakeDirs(SPACE_LOCK_DIR);
    chmod(SPACE_TMP_DIR, 0755);
    chmod(SPACE_LOCK_DIR, 0755);
    tarvtest::WriteFile("/tmp/space/lock/action_lvm_vg.lock", "", 0600);
    // The key depends on the file's identity, so the lock file is created beforehand and its
    // directories get the mode the lock code itself uses; the planted set then sits under the very
    // key that the lock will compute.
    const key_t key = ftok("/tmp/space/lock/action_lvm_vg.lock", 0);
    ASSERT_TRUE(tarvtest::AsUser(tarvtest::kOtherUid, [&] {
        const int id = semget(key, 1, IPC_CREAT | IPC_EXCL | 0666);
        return id >= 0 && semctl(id, 0, SETVAL, 0) == 0;
    }));
    const int planted = semget(key, 1, 0);
    ASSERT_GE(planted, 0);
    tarvtest::SyslogClear();
    const auto start = Clock::now();
    const int id = TARVSpaceLock(SPACE_LOCK_LVM_VG, 10);
    ASSERT_GE(id, 0);
    // The planted set stays at 0 and nobody will release it, so waiting on it would use up the
    // full 10 seconds.
    EXPECT_LT(Seconds(start), 5.0);
    EXPECT_NE(id, planted);
    EXPECT_TRUE(tarvtest::SyslogContains(
        "the semaphore set of /tmp/space/lock/action_lvm_vg.lock is not root's (owner 4242, creator 4242"));
    struct semid_ds ds {};
    ASSERT_EQ(semctl(id, 0, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.sem_perm.uid, 0u);
    EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u);
    EXPECT_EQ(Value(id), 0);
    ASSERT_EQ(TARVSpaceUnlock(id), 0);
    EXPECT_EQ(Value(id), 1);
}

TEST(SpaceLock, ADirectoryOfAnotherUserIsMovedAside)
{
    for (const char *dir : {SPACE_TMP_DIR, SPACE_LOCK_DIR}) {
        SCOPED_TRACE(dir);
        // Each round starts without the directory and without leftovers moved aside earlier, so
        // the count of one below belongs to this round.
        tarvtest::RemoveAll(SPACE_TMP_DIR);
        for (const std::string &aside : tarvtest::MovedAside(SPACE_TMP_DIR))
            tarvtest::RemoveAll(aside);
        if (std::string(dir) == SPACE_LOCK_DIR)
            tarvtest::MakeDirs(SPACE_TMP_DIR, 0777);  // root's, but anyone could have made "lock" in it
        ASSERT_TRUE(tarvtest::PlantAt(dir, tarvtest::Plant::kDirectory));
        const int id = TARVSpaceLock(SPACE_LOCK_LVM_VG, 5);
        ASSERT_GE(id, 0);
        // Both levels are checked in both rounds, because a sound inner directory is of no use if
        // others can rename it through its parent. In the second round the parent starts at 0777
        // and must end at 0755.
        for (const char *made : {SPACE_TMP_DIR, SPACE_LOCK_DIR}) {
            struct stat st {};
            ASSERT_EQ(lstat(made, &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(st.st_mode & 07777, 0755u);
        }
        EXPECT_TRUE(tarvtest::Exists("/tmp/space/lock/action_lvm_vg.lock"));
        EXPECT_EQ(tarvtest::MovedAside(SPACE_TMP_DIR).size(), 1u);
        ASSERT_EQ(TARVSpaceUnlock(id), 0);
    }
}

TEST(SpaceLock, ALinkPlantedAsTheLockFileIsNotFollowed)
{
    tarvtest::MakeDirs(SPACE_LOCK_DIR);
    chmod(SPACE_TMP_DIR, 0755);
    chmod(SPACE_LOCK_DIR, 0755);
    tarvtest::WriteFile("/tmp/target", "keep");
    ASSERT_EQ(symlink("/tmp/target", "/tmp/space/lock/action_batch.lock"), 0);
    // The link makes the take fail instead of being replaced, and the file it points at keeps its
    // content.
    EXPECT_EQ(TARVSpaceLock(SPACE_LOCK_BATCH, 1), -1);
    EXPECT_EQ(tarvtest::ReadFile("/tmp/target"), "keep");
}

}  // namespace
