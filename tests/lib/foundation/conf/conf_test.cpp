/*
 * Exercises reading and writing of the system configuration and its copies in /tmp. The tests
 * write the configuration files themselves, call the library, then look at the resulting files,
 * the error code and the captured syslog. Locking is tested with a second process that holds the
 * lock, because the wait and the timeout show only when somebody else has it. Answers that the
 * library remembers for a process's whole life are asked for in forked children, each starting
 * without a remembered answer. The /tmp tests plant links, directories, pipes and foreign files at
 * the names the library uses and check that neither the targets nor the results suffer.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "tarv_test.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarvtest::Exists;
using tarvtest::InstallStandIn;
using tarvtest::ReadFile;
using tarvtest::SyslogMessages;
using tarvtest::WriteFile;

const char kInfo[] = "/etc/tarvinfo.conf";
const char kDefaults[] = "/etc.defaults/tarvinfo.conf";
const char kReader[] = "/bin/get_key_value";

// Runs fn in a child process, so that answers a process keeps for its whole life start
// afresh; returns what fn returned (0 to 255).
int InFreshProcess(const std::function<int()> &fn)
{
    pid_t pid = fork();
    // The child leaves by _exit, so the parent's exit handlers do not run a second time and output
    // buffered before the fork is not written twice.
    if (pid == 0)
        _exit(fn());
    int st = 0;
    waitpid(pid, &st, 0);
    // Just eight bits of the result survive as exit status, so callers pack several yes or no
    // answers into decimal digits, such as 11 for two yes answers. A child killed by a signal
    // gives -1.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::vector<std::string> TmpNames()
{
    std::vector<std::string> names;
    DIR *d = opendir("/tmp");
    if (d == nullptr)
        return names;
    // Names beginning with a dot are left out, and the rest come in directory order, unsorted; the
    // callers expect one name at most.
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.' && !tarvtest::IsBoundTreeFolder("/tmp", e->d_name))
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

// Another process holding the system configuration's lock until the object goes.
class OtherHolder {
public:
    OtherHolder()
    {
        // The child opens the lock file without O_CREAT, so the file has to be there before the
        // fork.
        EXPECT_EQ(TLIBCFileLockCheckDir(), 0);
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release_), 0);
        pid_ = fork();
        if (pid_ == 0) {
            alarm(60);  // never outlives a broken test
            close(ready[0]);
            // If the child kept its own copy of this write end, its read below would not see end
            // of file when the parent closes the pipe.
            close(release_[1]);
            // Opened after the fork on purpose: a flock belongs to the open file description, and
            // one inherited from the parent would be shared with it and would not shut it out.
            int fd = open("/tmp/lock/lock_tarvinfo", O_RDONLY);
            char ok = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 1 : 0;
            (void)!write(ready[1], &ok, 1);
            // Blocks until the destructor closes the other end; the exit that follows closes the
            // descriptor and with it drops the lock.
            char c;
            (void)!read(release_[0], &c, 1);
            _exit(0);
        }
        // With the parent's copy closed, a child that dies early makes the read below return 0
        // instead of hanging.
        close(ready[1]);
        close(release_[0]);
        char ok = 0;
        // Waits for the child's report, so once the constructor returns with its checks passed the
        // lock is really held.
        EXPECT_EQ(read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 1);
        close(ready[0]);
    }
    ~OtherHolder()
    {
        close(release_[1]);
        // Waiting for the child to end means that the lock is free again when the destructor
        // returns.
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
};

bool LockFreeElsewhere()
{
    // A fresh open gets its own file description, so even a lock that this same process forgot to
    // release makes the non-blocking attempt fail. Closing the descriptor gives up the lock taken
    // for the test.
    int fd = open("/tmp/lock/lock_tarvinfo", O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

TEST(InfoSetKeyValue, WritesQuotedValuesAndReleasesTheLock)
{
    struct Case {
        const char *name;
        const char *before;  // nullptr: no file
        const char *key;
        const char *value;
        const char *after;
    } cases[] = {
        {"replaces the key where it stands", "a=\"1\"\nconfigured=\"yes\"\nb=\"2\"\n", "configured", "no",
         "a=\"1\"\nconfigured=\"no\"\nb=\"2\"\n"},
        {"appends a missing key", "a=\"1\"\n", "configured", "no", "a=\"1\"\nconfigured=\"no\"\n"},
        {"ends an open last line first", "a=\"1\"", "configured", "no", "a=\"1\"\nconfigured=\"no\"\n"},
        {"creates a missing file", nullptr, "configured", "no", "configured=\"no\"\n"},
        {"an empty value", "a=\"1\"\n", "a", "", "a=\"\"\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first keeps one case's result out of the next and provides the case
        // that starts without a file.
        unlink(kInfo);
        if (c.before != nullptr)
            WriteFile(kInfo, c.before, 0640);
        ASSERT_EQ(TLIBCINFOSetKeyValue(c.key, c.value), 0);
        EXPECT_EQ(ReadFile(kInfo), c.after);
        EXPECT_TRUE(LockFreeElsewhere());
    }
    // Readers get the value without its quotes; the file keeps its mode.
    char value[16] = {0};
    WriteFile(kInfo, "x=\"1\"\n", 0640);
    ASSERT_EQ(TLIBCINFOSetKeyValue("x", "a b"), 0);
    EXPECT_EQ(TLIBCFileGetKeyValue(kInfo, "x", value, sizeof(value), 0), 4);
    EXPECT_STREQ(value, "a b");
    struct stat st;
    ASSERT_EQ(stat(kInfo, &st), 0);
    // The mask drops the file type and keeps the permission bits along with setuid, setgid and
    // sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(InfoSetKeyValue, LockHeldElsewhereFailsAfterItsTimeoutAndChangesNothing)
{
    const std::string before = "configured=\"yes\"\n";
    WriteFile(kInfo, before);
    OtherHolder other;
    const auto start = Clock::now();
    EXPECT_EQ(TLIBCINFOSetKeyValue("configured", "no"), -1);
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LOCK);
    // The lower bound shows that the call waited for the lock instead of giving up at once, the
    // upper one that it does give up. The holder is still alive here and goes at the end of the
    // test.
    EXPECT_GE(waited, 4.5);
    EXPECT_LT(waited, 15.0);
    EXPECT_EQ(ReadFile(kInfo), before);
}

TEST(InfoSetKeyValue, FailuresKeepTheirCodeAndLeaveTheLockFree)
{
    EXPECT_EQ(TLIBCINFOSetKeyValue(nullptr, "no"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TLIBCINFOSetKeyValue("configured", nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    // A directory where the file should be: the writer's code, not the unlock's.
    tarvtest::RemoveAll(kInfo);
    tarvtest::MakeDirs(kInfo);
    EXPECT_EQ(TLIBCINFOSetKeyValue("configured", "no"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    // A writer that fails after taking the lock must still release it, or the next caller would
    // run into the timeout.
    EXPECT_TRUE(LockFreeElsewhere());
}

TEST(ConfDefaults, YesTestOfTheFactoryDefaults)
{
    // The value must be yes as a whole, in any case, after quotes and surrounding blanks are
    // dropped; yesno is therefore no. The commented key counts as absent.
    WriteFile(kDefaults,
              "lower=yes\nupper=YES\nquoted=\"Yes\"\nlonger=yesno\nno=no\nempty=\"\"\nblank= yes \n#commented=yes\n");
    struct Case {
        const char *key;
        int expected;
    } cases[] = {
        {"lower", 1}, {"upper", 1}, {"quoted", 1}, {"blank", 1}, {"longer", 0},
        {"no", 0},    {"empty", 0}, {"missing", 0}, {"commented", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TLIBCConfDefaultIsYes(c.key), c.expected) << c.key;
    EXPECT_EQ(TLIBCConfDefaultIsYes(nullptr), 0);
    unlink(kDefaults);
    EXPECT_EQ(TLIBCConfDefaultIsYes("lower"), 0);
}

TEST(ConfDefaults, MaxDisks)
{
    WriteFile(kDefaults, "maxdisks=\"8\"\n");
    EXPECT_EQ(TLIBCConfMaxDisksGet(), 8);
    // Reading stops at the first character that is not a digit, so 12bays counts as 12.
    WriteFile(kDefaults, "maxdisks=12bays\n");
    EXPECT_EQ(TLIBCConfMaxDisksGet(), 12);

    WriteFile(kDefaults, "supportraid=\"yes\"\n");
    tarvtest::SyslogClear();
    EXPECT_EQ(TLIBCConfMaxDisksGet(), 0);
    const std::string line = "Failed to TLIBCFileGetKeyValue(/etc.defaults/tarvinfo.conf,maxdisks)";
    int logged = 0;
    for (const auto &m : SyslogMessages())
        logged += m.find(line) != std::string::npos;
    EXPECT_EQ(logged, 1);
}

TEST(ConfSupportRaid, AsksThePlatformReaderOncePerProcess)
{
    auto reader = InstallStandIn(kReader, "yes\n");
    // Two yes answers give 1 * 10 + 1 = 11, while the single command line checked next shows that
    // the second answer came from memory.
    EXPECT_EQ(InFreshProcess([] { return TLIBCConfSupportRaid() * 10 + TLIBCConfSupportRaid(); }), 11);
    EXPECT_EQ(reader.CommandLines(), (std::vector<std::string>{"/etc.defaults/tarvinfo.conf supportraid"}));

    // The group answer is a key of its own with its own memory.
    auto groupReader = InstallStandIn(kReader, "no\n");
    // The group question is asked twice but its key shows up once in the command lines below, so
    // its answer is remembered as well.
    EXPECT_EQ(InFreshProcess([] {
                  return TLIBCConfSupportRaidGroup() * 100 + TLIBCConfSupportRaid() * 10 + TLIBCConfSupportRaidGroup();
              }),
              0);
    EXPECT_EQ(groupReader.CommandLines(), (std::vector<std::string>{"/etc.defaults/tarvinfo.conf supportraid",
                                                                    "/etc.defaults/tarvinfo.conf supportraidgroup",
                                                                    "/etc.defaults/tarvinfo.conf supportraid"}));
    for (const auto &call : groupReader.Calls())
        EXPECT_EQ(call.argv.at(0), kReader);
}

TEST(ConfSupportRaid, OnlyAnAnswerBeginningWithYesIsYes)
{
    // Only the start of the first line counts, and unlike the factory defaults test nothing is
    // trimmed: a leading blank makes the answer no, while further text after yes does no harm.
    struct Case {
        const char *script;
        int expected;
    } cases[] = {
        {"printf 'YES\\n'", 1},
        {"printf 'yes'", 1},
        {"printf 'Yes, of course\\nno\\n'", 1},
        {"printf 'no\\nyes\\n'", 0},
        {"printf ' yes\\n'", 0},
        {"printf ''", 0},
        {"printf 'ye\\ns\\n'", 0},
        // A reader killed after printing has failed; its words count for nothing.
        {"printf 'yes\\n'; kill -KILL $$", 0},
    };
    auto reader = InstallStandIn(kReader);
    for (const auto &c : cases) {
        reader.Script(c.script);
        // Each script needs a new process, since a remembered answer to the first script would
        // hide all the later ones.
        EXPECT_EQ(InFreshProcess([] { return TLIBCConfSupportRaid(); }), c.expected) << c.script;
        EXPECT_EQ(InFreshProcess([] { return TLIBCConfSupportRaidGroup(); }), c.expected) << c.script;
    }
}

TEST(ConfSupportRaid, MissingReaderIsNoAndTheNoHolds)
{
    unlink(kReader);
    tarvtest::SyslogClear();
    EXPECT_EQ(InFreshProcess([] {
                  int first = TLIBCConfSupportRaid();
                  // Present later: the process keeps its first answer.
                  WriteFile(kReader, "#!/bin/sh\necho yes\n", 0755);
                  // A second answer taken from the reader just installed would add 1 and give 1
                  // instead of 0.
                  return first * 10 + TLIBCConfSupportRaid();
              }),
              0);
    bool logged = false;
    for (const auto &m : SyslogMessages())
        logged = logged || m.find("Failed to popen cmd = '/bin/get_key_value /etc.defaults/tarvinfo.conf "
                                  "supportraid', errno=") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(InfoTmpCopy, CopiesTheValueAloneAndReadsItBack)
{
    WriteFile(kInfo, "hostname=\"tarv nas\"\nother=\"x\"\n");
    ASSERT_EQ(TLIBCINFOCopyKeyValueToTmp("hostname"), 0);
    EXPECT_EQ(ReadFile("/tmp/hostname"), "tarv nas");
    struct stat st;
    // lstat looks at the name itself, so a link to a regular file would not pass the next check.
    ASSERT_EQ(lstat("/tmp/hostname", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);  // readers that are not root read it
    EXPECT_EQ(TmpNames(), std::vector<std::string>{"hostname"});

    char buf[64];
    ASSERT_EQ(TLIBCINFOGetKeyValueFromTmp("hostname", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "tarv nas");

    // A second copy replaces the first.
    WriteFile(kInfo, "hostname=\"other\"\n");
    ASSERT_EQ(TLIBCINFOCopyKeyValueToTmp("hostname"), 0);
    EXPECT_EQ(ReadFile("/tmp/hostname"), "other");
}

TEST(InfoTmpCopy, ReplacesALinkInsteadOfWritingThroughIt)
{
    WriteFile("/etc/victim", "keep\n");
    ASSERT_EQ(symlink("/etc/victim", "/tmp/hostname"), 0);
    // Both names the copy goes through are links here, the temporary one and the final one.
    // Opening either for writing without care would overwrite the victim.
    ASSERT_EQ(symlink("/etc/victim", "/tmp/hostname.tmp"), 0);
    WriteFile(kInfo, "hostname=\"nas\"\n");
    ASSERT_EQ(TLIBCINFOCopyKeyValueToTmp("hostname"), 0);
    EXPECT_EQ(ReadFile("/etc/victim"), "keep\n");
    struct stat st;
    ASSERT_EQ(lstat("/tmp/hostname", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFile("/tmp/hostname"), "nas");
}

TEST(InfoTmpCopy, RefusedKeysAndMissingValuesWriteNothing)
{
    // With the terminator the longest temporary path takes 64 bytes. The key one letter longer is
    // also present in the file, so its refusal is due to length and not to a failed lookup.
    const std::string longest(54, 'k');  // "/tmp/" + 54 + ".tmp" is 63 bytes
    WriteFile(kInfo, "present=\"1\"\nempty=\"\"\n" + longest + "=\"v\"\n" + longest + "k=\"v\"\n");
    struct Case {
        std::string key;
        int code;
    } cases[] = {
        {"", TLIB_ERR_BAD_PARAMETER},
        {"..", TLIB_ERR_BAD_PARAMETER},
        {".", TLIB_ERR_BAD_PARAMETER},
        {"../etc/x", TLIB_ERR_BAD_PARAMETER},
        {"a/b", TLIB_ERR_BAD_PARAMETER},
        {longest + "k", TLIB_ERR_BAD_PARAMETER},
        {"missing", TLIB_ERR_NOT_FOUND},
        {"empty", TLIB_ERR_NOT_FOUND},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(TLIBCINFOCopyKeyValueToTmp(c.key.c_str()), -1);
        EXPECT_EQ(TLIBCErrGet(), c.code);
    }
    // Must come before the successful copy at the end of the test, which does leave a file in
    // /tmp.
    EXPECT_TRUE(TmpNames().empty());
    EXPECT_EQ(TLIBCINFOCopyKeyValueToTmp(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    ASSERT_EQ(TLIBCINFOCopyKeyValueToTmp(longest.c_str()), 0);
    EXPECT_EQ(ReadFile("/tmp/" + longest), "v");
}

TEST(InfoTmpCopy, FailedRenameLeavesNoTemporaryFile)
{
    WriteFile(kInfo, "hostname=\"nas\"\n");
    // A mount point at the name: neither the rename nor a move aside can take it.
    tarvtest::MakeDirs("/tmp/hostname");
    ASSERT_EQ(mount("tmpfs", "/tmp/hostname", "tmpfs", 0, "size=64k"), 0) << strerror(errno);
    tarvtest::SyslogClear();
    EXPECT_EQ(TLIBCINFOCopyKeyValueToTmp("hostname"), -1);
    // The mount point is all that remains, so hostname.tmp was removed after the failed rename.
    EXPECT_EQ(TmpNames(), std::vector<std::string>{"hostname"});
    bool logged = false;
    for (const auto &m : SyslogMessages())
        logged = logged || m.find("failed to rename /tmp/hostname.tmp to /tmp/hostname") != std::string::npos;
    EXPECT_TRUE(logged);
    // Detaching takes the mount out of the tree even if it is busy; left in place it would go on
    // occupying /tmp/hostname.
    umount2("/tmp/hostname", MNT_DETACH);
}

TEST(InfoTmpCopy, ADirectoryAtTheNameInTmpIsMovedAside)
{
    WriteFile(kInfo, "hostname=\"nas\"\n");
    // A rename cannot put a file over a directory, and the inner folder also keeps a plain rmdir
    // from clearing the way.
    tarvtest::MakeDirs("/tmp/hostname/inside");
    ASSERT_EQ(TLIBCINFOCopyKeyValueToTmp("hostname"), 0);
    EXPECT_EQ(ReadFile("/tmp/hostname"), "nas");
    EXPECT_EQ(TmpNames(), std::vector<std::string>{"hostname"});
}

TEST(InfoTmpRead, FirstLineWithinTheBuffer)
{
    WriteFile("/tmp/k", "first line\nsecond\n");
    char buf[32];
    ASSERT_EQ(TLIBCINFOGetKeyValueFromTmp("k", buf, sizeof(buf)), 0);
    // The newline is part of the result when it fits. With a size of 6 the buffer takes five
    // characters and the terminator, and with a size of 1 the terminator alone, which still counts
    // as success.
    EXPECT_STREQ(buf, "first line\n");
    ASSERT_EQ(TLIBCINFOGetKeyValueFromTmp("k", buf, 6), 0);
    EXPECT_STREQ(buf, "first");
    ASSERT_EQ(TLIBCINFOGetKeyValueFromTmp("k", buf, 1), 0);
    EXPECT_STREQ(buf, "");
    WriteFile("/tmp/k", "");
    ASSERT_EQ(TLIBCINFOGetKeyValueFromTmp("k", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "");
}

TEST(InfoTmpRead, ACopyRootDoesNotHoldAloneIsNotTrusted)
{
    // Planted by another user, or left writable for others: as if there were no copy.
    char buf[32];
    // Each case breaks one condition: the first has a harmless mode but a foreign owner, the other
    // two belong to root but let the group or others write.
    struct Case {
        const char *name;
        mode_t mode;
        uid_t uid;
    } cases[] = {{"another user's", 0644, 1000}, {"writable by others", 0666, 0}, {"writable by group", 0660, 0}};
    for (const Case &c : cases) {
        WriteFile("/tmp/swap_disks", "0 1 2 9\n", c.mode, c.uid, c.uid);
        EXPECT_EQ(TLIBCINFOGetKeyValueFromTmp("swap_disks", buf, sizeof(buf)), -1) << c.name;
    }
    // The same name held by root with mode 0644 is read, so the refusals above came from owner and
    // mode.
    WriteFile("/tmp/swap_disks", "3 4\n", 0644, 0, 0);
    ASSERT_EQ(TLIBCINFOGetKeyValueFromTmp("swap_disks", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "3 4\n");
}

TEST(InfoTmpRead, UnopenableFilesFailWithoutACode)
{
    char buf[32];
    WriteFile("/etc/secret", "root only\n", 0600);
    ASSERT_EQ(symlink("/etc/secret", "/tmp/link"), 0);
    ASSERT_EQ(mkfifo("/tmp/fifo", 0666), 0);
    tarvtest::MakeDirs("/tmp/dir");
    for (const char *key : {"missing", "link", "fifo", "dir"}) {
        // A marker code is set first, and finding it unchanged afterwards proves that these
        // failures record no code of their own.
        TLIBCErrSet(0x1200, "mark", 1);
        const auto start = Clock::now();
        EXPECT_EQ(TLIBCINFOGetKeyValueFromTmp(key, buf, sizeof(buf)), -1) << key;
        // Opening a FIFO for reading normally blocks until a writer appears; the time limit
        // catches a reader that would wait for one.
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0) << key;
        EXPECT_EQ(TLIBCErrGet(), 0x1200) << key;
    }
    // Bad arguments, unlike files that cannot be opened, do set a code.
    for (int cb : {0, -1}) {
        EXPECT_EQ(TLIBCINFOGetKeyValueFromTmp("k", buf, cb), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(TLIBCINFOGetKeyValueFromTmp(nullptr, buf, 4), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TLIBCINFOGetKeyValueFromTmp("k", nullptr, 4), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TLIBCINFOGetKeyValueFromTmp("../etc/secret", buf, sizeof(buf)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

}  // namespace
