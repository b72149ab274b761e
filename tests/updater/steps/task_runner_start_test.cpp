// The task runner's name after a start: "/tmp" is new, the task lines of "/etc/crontab" are
// not, and crond starts after the configuration upgrade of the phase before the services.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "as_user.h"
#include "planted.h"
#include "tarv_test.h"
#include "updater/config_steps.h"

namespace {

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

constexpr char kCrontab[] = "/etc/crontab";
constexpr char kTaskRunner[] = "/tmp/tarvschedtask";
const std::string kTaskLines = "SHELL=/bin/sh\n"
                               "30\t2\t*\t*\t*\troot\t/tmp/tarvschedtask --run id=1\n"
                               "10\t4\t*\t*\t*\troot\t/usr/bin/keep-me\n"
                               "0\t5\t*\t*\t1\troot\t/tmp/tarvschedtask --run id=2\n";
const std::string kProgram = "#!/bin/sh\ntouch /tmp/ran-as-root\n";

tarvtest::RunResult StartUpPhase()
{
    WriteFile("/tmp/VERSION", "buildnumber=\"3827\"\n");
    tarvtest::RunOptions opts;
#ifdef TARV_SANITIZED
    opts.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
    return tarvtest::Run({UPDATER_BIN, "-c", "before_service_start", "-p", "/tmp/VERSION"}, opts);
}

}  // namespace

TEST(TaskRunnerAtStartUp, AProgramAnotherUserPutThereFirstNeverRunsAsRoot)
{
    const struct {
        const char *what;
        std::function<bool()> plant;
    } cases[] = {
        {"a program of another user's",
         [] {
             return tarvtest::AsUser(tarvtest::kOtherUid, [] {
                 WriteFile(kTaskRunner, kProgram, 0755, tarvtest::kOtherUid, tarvtest::kUsersGid);
                 return true;
             });
         }},
        {"another user's link to a program of theirs",
         [] {
             return tarvtest::AsUser(tarvtest::kOtherUid, [] {
                 WriteFile("/tmp/theirs", kProgram, 0755, tarvtest::kOtherUid, tarvtest::kUsersGid);
                 return symlink("/tmp/theirs", kTaskRunner) == 0;
             });
         }},
        {"another user's directory", [] { return tarvtest::PlantAt(kTaskRunner, tarvtest::Plant::kDirectory); }},
        {"a FIFO", [] { return tarvtest::PlantAt(kTaskRunner, tarvtest::Plant::kFifo); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(kTaskRunner);
        tarvtest::RemoveAll("/tmp/theirs");
        tarvtest::RemoveAll("/tmp/ran-as-root");
        for (const std::string &aside : tarvtest::MovedAside(kTaskRunner))
            tarvtest::RemoveAll(aside);
        WriteFile(kCrontab, kTaskLines);
        ASSERT_TRUE(c.plant());
        tarvtest::SyslogClear();
        StartUpPhase();
        EXPECT_TRUE(SyslogContains("UpdateCrondConf"));
        EXPECT_EQ(ReadFile(kCrontab), kTaskLines);
        struct stat st {};
        ASSERT_EQ(lstat(kTaskRunner, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 022, 0u);
        // What crond runs at the task's time leaves no mark, and the user cannot take the
        // name back in the sticky "/tmp".
        tarvtest::Run({"/bin/sh", "-c", std::string(kTaskRunner) + " --run id=1"});
        EXPECT_FALSE(Exists("/tmp/ran-as-root"));
        EXPECT_TRUE(tarvtest::AsUser(tarvtest::kOtherUid, [] {
            return unlink(kTaskRunner) != 0 && rename("/tmp/theirs", kTaskRunner) != 0 &&
                   open(kTaskRunner, O_WRONLY) < 0;
        }));
    }

    // The platform's runner, root's alone, is kept as it is; without a task line nothing is
    // made at the name.
    tarvtest::RemoveAll(kTaskRunner);
    WriteFile(kTaskRunner, "#!/bin/sh\necho the platform's\n", 0755);
    struct stat before {};
    ASSERT_EQ(lstat(kTaskRunner, &before), 0);
    StartUpPhase();
    struct stat after {};
    ASSERT_EQ(lstat(kTaskRunner, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadFile(kTaskRunner), "#!/bin/sh\necho the platform's\n");
    tarvtest::RemoveAll(kTaskRunner);
    WriteFile(kCrontab, "10\t4\t*\t*\t*\troot\t/usr/bin/keep-me\n");
    StartUpPhase();
    EXPECT_FALSE(Exists(kTaskRunner));
}

TEST(TaskRunnerAtStartUp, ANameThatCannotBeTakenTakesTheTaskLinesWithIt)
{
    // Another user used up the inodes of "/tmp" first: root cannot make the runner's name
    // its own, and crond is left no line that would run what may come to stand there.
    ASSERT_EQ(mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777,nr_inodes=16"), 0);
    struct Unmount {
        ~Unmount() { umount2("/tmp", MNT_DETACH); }
    } unmount;
    WriteFile(kCrontab, kTaskLines);
    ASSERT_TRUE(tarvtest::AsUser(tarvtest::kOtherUid, [] {
        for (int i = 0; i < 1000; ++i) {
            const std::string name = "/tmp/fill." + std::to_string(i);
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd < 0)
                return errno == ENOSPC;
            close(fd);
        }
        return false;
    }));
    tarvtest::SyslogClear();
    EXPECT_EQ(UpdateCrondConf(), 0);
    EXPECT_FALSE(Exists(kTaskRunner));
    EXPECT_EQ(ReadFile(kCrontab), "SHELL=/bin/sh\n10\t4\t*\t*\t*\troot\t/usr/bin/keep-me\n");
    EXPECT_TRUE(SyslogContains("/tmp/tarvschedtask cannot be made root's"));
    EXPECT_TRUE(SyslogContains("The task lines are removed from /etc/crontab until /tmp/tarvschedtask is root's"));
}
