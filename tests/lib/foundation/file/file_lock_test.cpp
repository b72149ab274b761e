/*
 * Checks the advisory locks under /tmp/lock: how the directory and its files are made and
 * verified, how long a request waits, and how nested and grouped requests are counted. The library
 * keeps hold counts within the process, so the tests look at a lock from outside, through a fresh
 * open in LockableElsewhere or a second process run by Holder. Tests of the directory arrange
 * /tmp/lock themselves; the others use the FileLock fixture, which creates the files first and
 * closes them afterwards. The paths are fixed, so tests sharing one /tmp cannot run side by side.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "planted.h"
#include "tarv/error.h"
#include "tarv/lock.h"
#include "tarv_test.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::RemoveAll;
using tarvtest::WriteFile;

const char kTarvinfo[] = "/tmp/lock/lock_tarvinfo";
const char kPw[] = "/tmp/lock/lock_pw";
const char kGr[] = "/tmp/lock/lock_gr";

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Whether an open file description other than the library's can take the lock now.
bool LockableElsewhere(const char *path, int op = LOCK_EX)
{
    // flock belongs to the open file description, so this new open competes with the library's own
    // descriptor even inside the same process. A file that cannot be opened counts as not
    // lockable.
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = flock(fd, op | LOCK_NB) == 0;
    // Closing the descriptor also drops a lock the probe has just won, so a successful probe
    // leaves nothing held.
    close(fd);
    return ok;
}

// Another process holding a lock file with flock until the object goes.
class Holder {
public:
    // Forks the other process and returns once it has reported over the ready pipe, so the test
    // body starts with the lock already held. The file must exist, since the child opens it
    // without creating it.
    Holder(const char *path, int op)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0)
            ADD_FAILURE() << "pipe";
        pid_ = fork();
        if (pid_ == 0) {
            alarm(60);  // never outlives a broken test
            close(ready[0]);
            // The child must drop its own copy of the write end; while that stays open, the read
            // below could not see the end of the pipe.
            close(release_[1]);
            int fd = open(path, O_RDONLY);
            char ok = (fd >= 0 && flock(fd, op) == 0) ? 1 : 0;
            (void)!write(ready[1], &ok, 1);
            // No byte is ever sent: the read returns when the parent closes its write end, and
            // that is the signal to leave.
            char c;
            (void)!read(release_[0], &c, 1);
            _exit(0);
        }
        // Without this, a child that died before reporting would leave the read below waiting on
        // the parent's own write end.
        close(ready[1]);
        close(release_[0]);
        char ok = 0;
        EXPECT_EQ(read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 1) << "the other process could not lock " << path;
        close(ready[0]);
    }
    ~Holder() { Release(); }
    void Release()
    {
        // Makes a second call harmless, so a test can release early and the destructor can still
        // run. It also keeps a failed fork's -1 from waitpid, which would then wait for any child.
        if (pid_ <= 0)
            return;
        close(release_[1]);
        // An ended child has closed its descriptors, so the lock is free when Release returns.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
};

class FileLock : public ::testing::Test {
protected:
    // Holder opens lock files without creating them, so the directory check has to make them
    // before the test body.
    void SetUp() override { ASSERT_EQ(TLIBCFileLockCheckDir(), 0); }
    // Drops holds that a failed assertion left behind, so they do not count in the next test.
    void TearDown() override { TLIBCFileLockCloseAll(); }
};

// Needs a start without /tmp/lock and so cannot use the fixture, whose SetUp would create it.
// Asking for one lock has to create the whole set of files.
TEST(FileLockDir, FirstLockCreatesTheDirectoryAndEveryLockFile)
{
    ASSERT_FALSE(Exists("/tmp/lock"));
    ASSERT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_SH | LOCK_NB, 5), 0);

    struct stat st;
    ASSERT_EQ(lstat("/tmp/lock", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(st.st_uid, 0u);

    // Other programs of the appliance open these very names.
    const std::vector<std::string> names = {
        "lock_tarvinfo", "lock_pw",          "lock_gr",           "lock_rc",
        "lock_host",     "lock_smb",         "lock_exports",      "lock_nw",
        "lock_apple",    "lock_snmp",        "lock_win",          "lock_tapebkp",
        "lock_connect",  "lock_usbidmap",    "lock_duseruid",     "lock_dusergid",
        "lock_fstab",    "lock_hotswap",     "lock_space",        "lock_ttys1",
        "lock_srvmgr",   "lock_tarvmount",   "lock_lunbkptask",   "lock_lunbkp_env",
        "lock_pkg",      "lock_ftp_currlog", "lock_sshd_refernce", "lock_sftp_currlog",
    };
    for (const auto &name : names) {
        const std::string path = "/tmp/lock/" + name;
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
        EXPECT_EQ(st.st_mode & 077, 0u) << path;  // only root takes these locks
    }
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_TARVINFO), 0);

    // Every bit of the table names one of those files.
    ASSERT_EQ(TLIBCFileLock(static_cast<int>(0xFFFFFFF0u) | LOCK_EX | LOCK_NB, 0), 0);
    // The low four bits carry the flock operation: LOCK_SH 1, LOCK_EX 2, LOCK_NB 4, LOCK_UN 8. The
    // 28 bits above them match the 28 names, so a file that can still be locked here is one that
    // no bit reaches.
    for (const auto &name : names)
        EXPECT_FALSE(LockableElsewhere(("/tmp/lock/" + name).c_str())) << name;
    EXPECT_EQ(TLIBCFileUnlock(static_cast<int>(0xFFFFFFF0u)), 0);
    for (const auto &name : names)
        EXPECT_TRUE(LockableElsewhere(("/tmp/lock/" + name).c_str())) << name;
}

TEST(FileLockDir, ExistingLockFilesAreKeptAsTheyAre)
{
    MakeDirs("/tmp/lock", 0755);
    // 0644 differs from the owner-only mode of a new lock file, so a chmod would show in the mode
    // below and a truncation in the text.
    WriteFile(kPw, "written by someone\n", 0644);
    ASSERT_EQ(TLIBCFileLock(TLIB_LOCK_PW | LOCK_EX | LOCK_NB, 0), 0);
    EXPECT_EQ(ReadFile(kPw), "written by someone\n");
    struct stat st;
    ASSERT_EQ(stat(kPw, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_PW), 0);
}

// The check passes over its lock files while the directory is as it left it; a change
// to them after a check that passed is met at the next one.
TEST(FileLockDir, ChangesAfterAPassedCheckAreMetAtTheNextOne)
{
    struct Case {
        const char *what;
        void (*change)();
        int result;
    } cases[] = {
        {"a lock file removed", [] { unlink(kTarvinfo); }, 0},
        {"a lock file replaced by a link", [] { unlink(kTarvinfo); (void)!symlink("/tmp/victim", kTarvinfo); }, -1},
        {"a lock file replaced by a link through a rename",
         [] {
             (void)!symlink("/tmp/victim", "/tmp/lock/new");
             (void)!rename("/tmp/lock/new", kTarvinfo);
         },
         -1},
        // Taken back at once: the next check makes it anew.
        {"the directory made writable by others", [] { chmod("/tmp/lock", 0777); }, 0},
    };
    for (const auto &c : cases) {
        RemoveAll("/tmp/lock");
        WriteFile("/tmp/victim", "precious\n");
        ASSERT_EQ(TLIBCFileLockCheckDir(), 0) << c.what;
        usleep(30 * 1000);  // past the clock tick of the files the check made
        ASSERT_EQ(TLIBCFileLockCheckDir(), 0) << c.what;
        ASSERT_EQ(TLIBCFileLockCheckDir(), 0) << c.what;
        c.change();
        EXPECT_EQ(TLIBCFileLockCheckDir(), c.result) << c.what;
        if (c.result == 0) {
            struct stat st;
            EXPECT_EQ(lstat(kTarvinfo, &st), 0) << c.what;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
        }
        EXPECT_EQ(ReadFile("/tmp/victim"), "precious\n") << c.what;
    }
}

TEST(FileLockDir, ALockDirectoryOthersControlIsTakenBack)
{
    // Whatever stands at the name is moved aside, never followed into, and root's own
    // directory made in its place: nobody can keep the locks from root.
    struct Case {
        const char *what;
        bool (*make)();
    } cases[] = {
        {"another user's directory", [] { return tarvtest::PlantAt("/tmp/lock", tarvtest::Plant::kDirectory); }},
        {"another user's link to a root directory",
         [] {
             // Following this link leads to a directory that root owns, so looking at the target's
             // owner would not reveal it; the lock file would then turn up in /tmp/real.
             MakeDirs("/tmp/real", 0755);
             return tarvtest::AsUser(tarvtest::kOtherUid, [] { return symlink("/tmp/real", "/tmp/lock") == 0; });
         }},
        {"another user's file", [] { return tarvtest::PlantAt("/tmp/lock", tarvtest::Plant::kStrangersFile); }},
        {"root's, writable by others", [] { MakeDirs("/tmp/lock"); return chmod("/tmp/lock", 0777) == 0; }},
        {"root's, writable by the group", [] { MakeDirs("/tmp/lock"); return chmod("/tmp/lock", 0775) == 0; }},
        {"root's plain file", [] { WriteFile("/tmp/lock", "x"); return true; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll("/tmp/lock");
        RemoveAll("/tmp/real");
        // Leftovers of earlier cases must go, because the test expects exactly one moved object.
        for (const std::string &aside : tarvtest::MovedAside("/tmp/lock"))
            RemoveAll(aside);
        ASSERT_TRUE(c.make());
        struct stat planted;
        // lstat notes the inode of the planted object itself, even for a link. A rename keeps that
        // number, so the comparison at the end proves the object was moved and not copied or
        // rebuilt.
        ASSERT_EQ(lstat("/tmp/lock", &planted), 0);
        ASSERT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_EX | LOCK_NB, 0), 0);
        struct stat st;
        ASSERT_EQ(lstat("/tmp/lock", &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        EXPECT_FALSE(LockableElsewhere(kTarvinfo));
        EXPECT_FALSE(Exists("/tmp/real/lock_tarvinfo"));
        const std::vector<std::string> aside = tarvtest::MovedAside("/tmp/lock");
        ASSERT_EQ(aside.size(), 1u);
        struct stat moved;
        ASSERT_EQ(lstat(aside[0].c_str(), &moved), 0);
        EXPECT_EQ(moved.st_ino, planted.st_ino);
        EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_TARVINFO), 0);
    }
}

// Unlike a bad directory, a bad lock file is refused and not moved aside. The check and the lock
// call must each fail with TLIB_ERR_OPEN, so the code is cleared between them.
TEST(FileLockDir, ALockFileThatIsNotARegularFileIsNeverOpened)
{
    struct Case {
        const char *what;
        void (*make)();
    } cases[] = {
        {"a link", [] { (void)!symlink("/tmp/victim", kTarvinfo); }},
        {"a dangling link", [] { (void)!symlink("/tmp/nothing", kTarvinfo); }},
        {"a fifo", [] { mkfifo(kTarvinfo, 0600); }},  // opening it would hang
        {"a directory", [] { MakeDirs(kTarvinfo); }},
    };
    for (const auto &c : cases) {
        RemoveAll("/tmp/lock");
        MakeDirs("/tmp/lock", 0755);
        WriteFile("/tmp/victim", "precious\n");
        c.make();
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCFileLockCheckDir(), -1) << c.what;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN) << c.what;
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_EX | LOCK_NB, 0), -1) << c.what;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN) << c.what;
        EXPECT_EQ(ReadFile("/tmp/victim"), "precious\n") << c.what;
        // An open that creates files would follow the dangling link and make its target.
        EXPECT_FALSE(Exists("/tmp/nothing")) << c.what;
    }
}

TEST_F(FileLock, TimedAttemptsGiveUpAfterTheTimeoutWhileAnotherProcessHoldsTheLock)
{
    Holder other(kTarvinfo, LOCK_EX);

    auto start = Clock::now();
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_EX | LOCK_NB, 1), -1);
    double waited = SecondsSince(start);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LOCK);
    // The lower bound shows that the call kept trying for its one second, less a small tolerance;
    // the upper one leaves room for a slow machine.
    EXPECT_GE(waited, 0.95);
    EXPECT_LT(waited, 4.0);

    // A zero timeout makes a single attempt; a blocking form waits no longer either.
    for (int op : {LOCK_EX | LOCK_NB, LOCK_SH | LOCK_NB, LOCK_EX, LOCK_SH}) {
        start = Clock::now();
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | op, 0), -1) << op;
        EXPECT_LT(SecondsSince(start), 0.5) << op;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LOCK) << op;
    }

    // The holder goes first, so the failures below come from the timeout alone and the probe can
    // tell whether a lock was kept.
    other.Release();
    // A negative timeout makes no attempt at all, even at a free lock.
    for (int timeout : {-1, -7}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_EX | LOCK_NB, timeout), -1) << timeout;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LOCK) << timeout;
        EXPECT_TRUE(LockableElsewhere(kTarvinfo, LOCK_EX)) << timeout;
    }
    EXPECT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_EX | LOCK_NB, 0), 0);
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_TARVINFO), 0);
}

TEST_F(FileLock, WaitsForALockThatIsReleasedWithinTheTimeout)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child keeps the lock for 0.3 seconds after reporting. The parent starts its clock
    // slightly later, hence the lower bound of 0.2, and success within 4 seconds shows that the
    // wait ended before the 5-second timeout.
    pid_t child = fork();
    if (child == 0) {
        int fd = open(kTarvinfo, O_RDONLY);
        char ok = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        usleep(300000);
        _exit(0);  // the lock goes with the process
    }
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 1);

    auto start = Clock::now();
    EXPECT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_EX | LOCK_NB, 5), 0);
    double waited = SecondsSince(start);
    EXPECT_GE(waited, 0.2);
    EXPECT_LT(waited, 4.0);
    EXPECT_FALSE(LockableElsewhere(kTarvinfo, LOCK_SH));
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_TARVINFO), 0);
    waitpid(child, nullptr, 0);
}

TEST_F(FileLock, SharedLocksAdmitOtherReadersButNoWriter)
{
    Holder reader(kTarvinfo, LOCK_SH);
    ASSERT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_SH | LOCK_NB, 0), 0);
    EXPECT_TRUE(LockableElsewhere(kTarvinfo, LOCK_SH));
    EXPECT_FALSE(LockableElsewhere(kTarvinfo, LOCK_EX));
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_TARVINFO), 0);
    // The library's own hold is gone by now, so it is the other reader that keeps the exclusive
    // request out.
    EXPECT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_EX | LOCK_NB, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LOCK);
}

// Requests are counted per lock: two locks and one unlock leave a count of one and the flock in
// place, and the second unlock frees the file.
TEST_F(FileLock, NestedLocksNeedAsManyUnlocks)
{
    ASSERT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_SH | LOCK_NB, 5), 0);
    ASSERT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_SH | LOCK_NB, 5), 0);
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_TARVINFO), 0);
    EXPECT_FALSE(LockableElsewhere(kTarvinfo));
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_TARVINFO), 0);
    EXPECT_TRUE(LockableElsewhere(kTarvinfo));
    // Releasing what is not held changes nothing.
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_TARVINFO | TLIB_LOCK_PW), 0);

    // Exclusive inside exclusive, and a shared request inside an exclusive hold.
    ASSERT_EQ(TLIBCFileLock(TLIB_LOCK_PW | LOCK_EX | LOCK_NB, 0), 0);
    ASSERT_EQ(TLIBCFileLock(TLIB_LOCK_PW | LOCK_SH | LOCK_NB, 0), 0);
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_PW), 0);
    // Probed with LOCK_SH, because a hold weakened to shared by the inner request would let this
    // probe in.
    EXPECT_FALSE(LockableElsewhere(kPw, LOCK_SH));
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_PW), 0);
    EXPECT_TRUE(LockableElsewhere(kPw));
}

TEST_F(FileLock, AskingExclusivelyForAHeldSharedLockFailsAtOnce)
{
    ASSERT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_SH | LOCK_NB, 5), 0);
    for (int op : {LOCK_EX | LOCK_NB, LOCK_EX}) {
        auto start = Clock::now();
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | TLIB_LOCK_PW | op, 5), -1);
        EXPECT_LT(SecondsSince(start), 2.5);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LOCK);
    }
    // The count is what it was: one unlock releases the lock, and the password lock
    // taken on the way was given back.
    EXPECT_TRUE(LockableElsewhere(kPw));
    EXPECT_TRUE(LockableElsewhere(kTarvinfo, LOCK_SH));
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_TARVINFO), 0);
    EXPECT_TRUE(LockableElsewhere(kTarvinfo));
}

TEST_F(FileLock, AGroupThatFailsPartWayLeavesEveryLockAsItWas)
{
    Holder other(kGr, LOCK_EX);

    // The password lock comes first in the table and is taken before the group lock fails.
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileLock(TLIB_LOCK_PW | TLIB_LOCK_GR | LOCK_EX | LOCK_NB, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LOCK);
    EXPECT_TRUE(LockableElsewhere(kPw));

    // Held before the call: the failed call gives back its own reference only.
    ASSERT_EQ(TLIBCFileLock(TLIB_LOCK_PW | LOCK_EX | LOCK_NB, 0), 0);
    EXPECT_EQ(TLIBCFileLock(TLIB_LOCK_PW | TLIB_LOCK_GR | LOCK_EX | LOCK_NB, 1), -1);
    // The count goes from one to two inside the failed call and back to one. Giving back too much
    // would let this probe in; giving back too little would keep the lock after the unlock below.
    EXPECT_FALSE(LockableElsewhere(kPw));
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_PW), 0);
    EXPECT_TRUE(LockableElsewhere(kPw));

    other.Release();
    ASSERT_EQ(TLIBCFileLock(TLIB_LOCK_PW | TLIB_LOCK_GR | LOCK_EX | LOCK_NB, 0), 0);
    EXPECT_FALSE(LockableElsewhere(kPw));
    EXPECT_FALSE(LockableElsewhere(kGr));
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_PW | TLIB_LOCK_GR), 0);
    EXPECT_TRUE(LockableElsewhere(kPw));
    EXPECT_TRUE(LockableElsewhere(kGr));
}

// After fork both processes share the open file descriptions, and an explicit LOCK_UN through
// either frees the lock for both. Closing the child's descriptors does not, while the parent's
// stay open, so closing all locks must not unlock them first.
TEST_F(FileLock, AChildThatClosesAllLocksLeavesTheParentsInForce)
{
    ASSERT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | TLIB_LOCK_SMB | LOCK_EX | LOCK_NB, 0), 0);
    pid_t child = fork();
    if (child == 0) {
        alarm(30);
        if (TLIBCFileLockCloseAll() != 0)
            _exit(1);
        // The child now counts nothing, so it must win the flock itself, and cannot.
        if (TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_EX | LOCK_NB, 0) != -1 ||
            TLIBCErrGet() != TLIB_ERR_LOCK)
            _exit(2);
        // Unlocking what it no longer counts must not touch the shared lock.
        if (TLIBCFileUnlock(TLIB_LOCK_TARVINFO | TLIB_LOCK_SMB) != 0)
            _exit(3);
        _exit(0);
    }
    // The exit code names the step that failed: 1 for closing, 2 for the lock attempt, 3 for the
    // unlock. Assertion failures inside the child would not reach the parent's test result.
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(LockableElsewhere(kTarvinfo));
    EXPECT_FALSE(LockableElsewhere("/tmp/lock/lock_smb"));

    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_TARVINFO | TLIB_LOCK_SMB), 0);
    EXPECT_TRUE(LockableElsewhere(kTarvinfo));
}

TEST_F(FileLock, ProgramsRunByTheProcessDoNotInheritTheLockFiles)
{
    ASSERT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_EX | LOCK_NB, 0), 0);
    // The shell replaces $$ with its own process number, so the listing shows the descriptors that
    // survived exec and the paths they lead to.
    auto run = tarvtest::Run({"/bin/sh", "-c", "ls -l /proc/$$/fd"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find("/tmp/lock/"), std::string::npos) << run.out;
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_TARVINFO), 0);
}

TEST_F(FileLock, AnOperationThatIsNeitherSharedNorExclusiveIsRefused)
{
    // Exactly one of LOCK_SH and LOCK_EX has to be present, and LOCK_UN may not be mixed in: 1 | 2
    // and 8 | 2 are both refused.
    for (int op : {0, LOCK_NB, LOCK_SH | LOCK_EX, LOCK_UN, LOCK_UN | LOCK_EX}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCFileLock(TLIB_LOCK_TARVINFO | op, 0), -1) << op;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER) << op;
    }
    EXPECT_TRUE(LockableElsewhere(kTarvinfo));
}

}  // namespace
