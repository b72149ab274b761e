// Pid files that root reads to signal a daemon: only one that root alone wrote names the
// process signalled.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "as_user.h"
#include "tarv/error.h"
#include "tarv/proc.h"
#include "tarv_test.h"

namespace {

using tarvtest::MakeDirs;
using tarvtest::WriteFile;

// A process of root's that a signal would end.
class RootProcess {
public:
    RootProcess()
    {
        // The child only sleeps, and alarm() ends it after 60 seconds by itself, so a test program
        // that dies before the destructor runs leaves no process behind for long.
        pid_ = fork();
        if (pid_ == 0) {
            alarm(60);
            for (;;)
                pause();
        }
    }
    ~RootProcess()
    {
        // After a reap the kernel may give the pid to another process, so the kill goes out only
        // while the child is still ours to wait for.
        if (!reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    bool Alive()
    {
        // With WNOHANG waitpid returns 0 while the child runs and its pid once it has ended. That
        // call also reaps it, so the answer must be remembered: a second waitpid would fail and
        // read as alive.
        if (!reaped_ && waitpid(pid_, nullptr, WNOHANG) == pid_)
            reaped_ = true;
        return !reaped_;
    }
    // Waits for its end; the status.
    int Reap()
    {
        // Blocks until the child ends, so the signal must have been sent before. Call it while
        // Alive() has not yet reaped the child, as the status can be collected only once.
        int status = 0;
        reaped_ = waitpid(pid_, &status, 0) == pid_;
        return status;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Each planted file holds the pid of a live process that root may signal. A refusal can therefore
// come only from the file's owner, mode, links or folder, not from a bad or dead pid.
TEST(PidFileTrust, OnlyAPidFileOfRootsAloneIsSignalled)
{
    RootProcess target;
    const std::string pid = std::to_string(target.pid()) + "\n";
    struct Case {
        const char *what;
        const char *path;
        // Sets up the file and returns false when a step of the set-up failed, which stops the
        // test before anything is concluded from it.
        std::function<bool()> plant;
    } cases[] = {
        {"another user's file in /tmp", "/tmp/daemon.pid",
         [&] {
             return tarvtest::AsUser(tarvtest::kOtherUid, [&] {
                 WriteFile("/tmp/daemon.pid", pid, 0644, tarvtest::kOtherUid, tarvtest::kUsersGid);
                 return true;
             });
         }},
        {"root's file in /tmp, whose name anyone could have taken", "/tmp/daemon.pid",
         [&] {
             WriteFile("/tmp/daemon.pid", pid);
             return true;
         }},
        {"another user's file in a folder of that user's", "/var/run/user/daemon.pid",
         [&] {
             MakeDirs("/var/run/user");
             // The folder changes hands first, since the other user could not create a file in it
             // while it was root's.
             return chown("/var/run/user", tarvtest::kOtherUid, tarvtest::kUsersGid) == 0 &&
                    tarvtest::AsUser(tarvtest::kOtherUid, [&] {
                        WriteFile("/var/run/user/daemon.pid", pid, 0644, tarvtest::kOtherUid,
                                  tarvtest::kUsersGid);
                        return true;
                    });
         }},
        {"root's file in a folder of another user's", "/var/run/user/daemon.pid",
         [&] {
             MakeDirs("/var/run/user");
             WriteFile("/var/run/user/daemon.pid", pid);
             // The reverse order of the case above: root writes the file, then the folder goes to
             // the other user, who could from then on swap the file for another.
             return chown("/var/run/user", tarvtest::kOtherUid, tarvtest::kUsersGid) == 0;
         }},
        {"root's file anyone may write", "/var/run/daemon.pid",
         [&] {
             WriteFile("/var/run/daemon.pid", pid, 0666);
             // A mode given at creation is cut by the umask (0666 under 022 becomes 0644); chmod
             // sets it exactly.
             return chmod("/var/run/daemon.pid", 0666) == 0;
         }},
        // Made by root: this kernel keeps other users from linking files of root's.
        {"a second name of a file of root's", "/var/run/daemon.pid",
         [&] {
             WriteFile("/var/run/other.pid", pid);
             return link("/var/run/other.pid", "/var/run/daemon.pid") == 0;
         }},
        {"another user's link in /tmp to root's pid file", "/tmp/daemon.pid",
         [&] {
             MakeDirs("/run/daemon");
             WriteFile("/run/daemon/daemon.pid", pid);
             return tarvtest::AsUser(tarvtest::kOtherUid,
                                     [] { return symlink("/run/daemon/daemon.pid", "/tmp/daemon.pid") == 0; });
         }},
        {"root's link to a file in /tmp", "/var/run/daemon.pid",
         [&] {
             WriteFile("/tmp/real.pid", pid);
             return symlink("/tmp/real.pid", "/var/run/daemon.pid") == 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share these paths. A leftover would make link() or symlink() fail with EEXIST,
        // or mix one case's plant into the next.
        for (const char *path : {"/tmp/daemon.pid", "/tmp/real.pid", "/var/run/daemon.pid", "/var/run/other.pid"})
            tarvtest::RemoveAll(path);
        tarvtest::RemoveAll("/var/run/user");
        ASSERT_TRUE(c.plant());
        // Cleared after planting, so the message looked for below must come from this case's own
        // calls.
        tarvtest::SyslogClear();
        EXPECT_EQ(TLIBCProcReadPidFile(c.path), -1);
        // The read just before may have set an error code; the reset ties TLIB_ERR_OPEN to the
        // signal call.
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCProcSignalByPidFile(c.path, SIGTERM), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
        EXPECT_EQ(TLIBCProcAliveByPidFile(c.path), 0);
        EXPECT_TRUE(tarvtest::SyslogContains("not read as a pid file"));
        EXPECT_TRUE(target.Alive());
    }

    // Root's own, in root's folders, through a link of root's there too.
    tarvtest::RemoveAll("/var/run/daemon.pid");
    MakeDirs("/run/daemon");
    WriteFile("/run/daemon/daemon.pid", pid);
    // A link as such is no ground for refusal: here the link, its target and both folders are
    // root's.
    ASSERT_EQ(symlink("/run/daemon/daemon.pid", "/var/run/daemon.pid"), 0);
    EXPECT_EQ(TLIBCProcReadPidFile("/var/run/daemon.pid"), target.pid());
    EXPECT_EQ(TLIBCProcSignalByPidFile("/var/run/daemon.pid", SIGTERM), 0);
    // The wait status tells SIGTERM apart from the SIGALRM or SIGKILL that could also end the
    // target.
    const int status = target.Reap();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

}  // namespace
