#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv_test.h"

namespace {

using tarvtest::Exists;
using tarvtest::WriteFile;

// Copies are children of the test, in a PID namespace of its own: a wrong signal reaches
// nothing outside it. The sentinel must outlive every test.
class DiskDDProgressPidNs : public ::testing::Test {
protected:
    void SetUp() override { sentinel_ = Spawn(); }
    void TearDown() override
    {
        for (pid_t p : children_) {
            kill(p, SIGKILL);
            waitpid(p, nullptr, 0);
        }
    }
    pid_t Spawn()
    {
        pid_t p = fork();
        if (p == 0) {
            for (;;)
                pause();
        }
        children_.push_back(p);
        return p;
    }
    static pid_t Dead()
    {
        pid_t p = fork();
        if (p == 0)
            _exit(0);
        waitpid(p, nullptr, 0);
        return p;
    }
    bool SentinelLives() const { return waitpid(sentinel_, nullptr, WNOHANG) == 0 && kill(sentinel_, 0) == 0; }
    static std::string File(const std::string &dev, pid_t pid) { return "/tmp/tarvdd." + dev + "." + std::to_string(pid); }

    pid_t sentinel_ = -1;
    std::vector<pid_t> children_;
};

TEST_F(DiskDDProgressPidNs, TheDeadCopysFileGoesAndTheLiveOneIsRead)
{
    const pid_t dead = Dead();
    const pid_t live = Spawn();
    // The dead one's file comes first in sorted order.
    ASSERT_LT(std::to_string(dead), std::to_string(live));
    WriteFile(File("sdb", dead), "5242880/10485760\n");
    WriteFile(File("sdb", live), "1048576/2097152\n");
    uint64_t done = 99, total = 99;
    EXPECT_EQ(DiskDDProgressGet("/dev/sdb", &done, &total), 0);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(total, 2u);
    EXPECT_FALSE(Exists(File("sdb", dead)));
    EXPECT_TRUE(Exists(File("sdb", live)));

    // A device is named by its path or its name alike, and only its own files count.
    WriteFile(File("sdb", live), "3145728/4194304\n");
    WriteFile(File("sdbb", live), "0/0\n");
    done = total = 99;
    EXPECT_EQ(DiskDDProgressGet("sdb", &done, &total), 0);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(total, 4u);
}

TEST_F(DiskDDProgressPidNs, LinesThatHoldNoTwoNumbers)
{
    const pid_t live = Spawn();
    struct Case {
        const char *content;
        int rc;
        uint64_t done, total;
    } cases[] = {
        {"1048576/2097152\n", 0, 1, 2},
        {"1048575/1048576", 0, 0, 1},
        {"12/\n", -1, 7, 7},
        {"/2097152\n", -1, 7, 7},
        {"12 2097152\n", -1, 7, 7},
        {"", -1, 7, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        WriteFile(File("sdc", live), c.content);
        uint64_t done = 7, total = 7;
        EXPECT_EQ(DiskDDProgressGet("/dev/sdc", &done, &total), c.rc);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(total, c.total);
    }
    uint64_t v = 0;
    EXPECT_EQ(DiskDDProgressGet(nullptr, &v, &v), -1);
    EXPECT_EQ(DiskDDProgressGet("sdc", nullptr, &v), -1);
    EXPECT_EQ(TARVDiskDDStatusGet(nullptr), -1);
}

TEST_F(DiskDDProgressPidNs, WithoutACopyNothingChanges)
{
    uint64_t done = 7, total = 8;
    EXPECT_EQ(DiskDDProgressGet("/dev/sdd", &done, &total), 0);
    EXPECT_EQ(done, 7u);
    EXPECT_EQ(total, 8u);
    EXPECT_EQ(TARVDiskDDStatusGet("/dev/sdd"), 0);
    EXPECT_TRUE(SentinelLives());
}

TEST_F(DiskDDProgressPidNs, FilesThatNameNoCopyAreNeverSignalled)
{
    // Each of these, believed, would signal the sentinel: every process, the caller's
    // own group, init, or the sentinel itself through a file someone else made.
    WriteFile("/tmp/target", "1/2\n");
    const std::vector<std::string> rootFiles = {"/tmp/tarvdd.sdb.-1", "/tmp/tarvdd.sdb.0", "/tmp/tarvdd.sdb.1",
                                                "/tmp/tarvdd.sdb.abc", "/tmp/tarvdd.sdb." + std::to_string(sentinel_) + "x"};
    for (const auto &f : rootFiles)
        WriteFile(f, "1/2\n");
    const std::string link = File("sdb", sentinel_);
    ASSERT_EQ(symlink("/tmp/target", link.c_str()), 0);
    const std::string foreign = "/tmp/tarvdd.sdb.x." + std::to_string(sentinel_);
    WriteFile(foreign, "1/2\n", 0644, 1000, 1000);

    EXPECT_EQ(TARVDiskDDStatusGet("/dev/sdb"), 0);
    EXPECT_TRUE(SentinelLives());
    uint64_t done = 7, total = 7;
    EXPECT_EQ(DiskDDProgressGet("/dev/sdb", &done, &total), 0);
    EXPECT_EQ(done, 7u);
    // Root's files without a copy's pid are stale and go; the others are left alone.
    for (const auto &f : rootFiles)
        EXPECT_FALSE(Exists(f)) << f;
    struct stat st;
    EXPECT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(Exists(foreign));

    // A file naming the caller itself ends no copy.
    WriteFile(File("sde", getpid()), "1/2\n");
    EXPECT_EQ(TARVDiskDDStatusGet("sde"), 0);
    EXPECT_TRUE(SentinelLives());
}

TEST_F(DiskDDProgressPidNs, ALiveCopyIsKilled)
{
    const pid_t copy = Spawn();
    WriteFile(File("sdf", copy), "0/2097152\n");
    EXPECT_EQ(TARVDiskDDStatusGet("/dev/sdf"), 0);
    int st = 0;
    ASSERT_EQ(waitpid(copy, &st, 0), copy);
    children_.pop_back();
    EXPECT_TRUE(WIFSIGNALED(st));
    EXPECT_EQ(WTERMSIG(st), SIGKILL);
    EXPECT_TRUE(SentinelLives());
}

}  // namespace
