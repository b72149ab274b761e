// Root's tables and output files at fixed names in "/tmp", with a stranger's plant there first.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "common/fd.h"
#include "file/file_rewrite.h"
#include "planted.h"
#include "tarv_test.h"

namespace {

using tarv::file::OpenOutput;
using tarv::file::OpenTable;
using tarv::file::OutputOpen;
using tarv::file::TakeDirectory;
using tarvtest::Plant;

constexpr const char *kTable = "/tmp/usbtab";

size_t LinesWith(const std::string &text)
{
    size_t n = 0;
    for (const std::string &line : tarvtest::SyslogMessages())
        n += line.find(text) != std::string::npos;
    return n;
}

std::string ReadAll(int fd)
{
    std::string text;
    char buf[256];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    return text;
}

TEST(FixedNameTable, RootsOwnTableIsRead)
{
    tarvtest::WriteFile(kTable, "sdq=/usb/1/2\n");
    tarv::FilePtr fp = OpenTable(kTable);
    ASSERT_TRUE(fp);
    char line[64];
    ASSERT_NE(fgets(line, sizeof line, fp.get()), nullptr);
    EXPECT_STREQ(line, "sdq=/usb/1/2\n");
    // Reads block again: the caller is not handed EAGAIN.
    EXPECT_EQ(fcntl(fileno(fp.get()), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fileno(fp.get()), F_GETFD) & FD_CLOEXEC, 0);

    errno = 0;
    EXPECT_FALSE(OpenTable("/tmp/no-such-table"));
    EXPECT_EQ(errno, ENOENT);
}

TEST(FixedNameTable, AnythingPlantedCountsAsAbsentAndIsLoggedOnce)
{
    std::vector<tarvtest::PlantCase> cases = tarvtest::AllPlants();
    for (const tarvtest::PlantCase &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(kTable);
        ASSERT_TRUE(tarvtest::PlantAt(kTable, c.plant, "sdz=/usb/9/9\n"));
        tarvtest::SyslogClear();
        for (int i = 0; i < 3; ++i) {
            errno = 0;
            EXPECT_FALSE(OpenTable(kTable));  // a FIFO would hang a plain open here
            EXPECT_EQ(errno, ENOENT);
        }
        EXPECT_EQ(LinesWith(std::string(kTable) + " is "), 1u);
        EXPECT_EQ(tarvtest::ReadFile(tarvtest::kVictim), tarvtest::kVictimText);
    }

    // Root's own file that anyone may write is no more the system's than a stranger's.
    tarvtest::RemoveAll(kTable);
    tarvtest::WriteFile(kTable, "sdz=/usb/9/9\n", 0666);
    chmod(kTable, 0666);
    tarvtest::SyslogClear();
    EXPECT_FALSE(OpenTable(kTable));
    EXPECT_TRUE(tarvtest::SyslogContains("/tmp/usbtab is writable by others"));

    // A second name of a file of root's is no table of its own. (This kernel keeps another
    // user from linking a file of root's they cannot write, so root makes the link here;
    // a kernel without that protection lets anyone make it.)
    tarvtest::RemoveAll(kTable);
    constexpr const char *kRootsFile = "/tmp/.roots-own";  // a link stays on its file system
    tarvtest::WriteFile(kRootsFile, "sdz=/usb/9/9\n", 0600);
    ASSERT_EQ(link(kRootsFile, kTable), 0);
    tarvtest::SyslogClear();
    errno = 0;
    EXPECT_FALSE(OpenTable(kTable));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(tarvtest::SyslogContains("/tmp/usbtab is a file with other links"));
    unlink(kRootsFile);

    // Something new at the name is logged again; root's own file in its place is read.
    tarvtest::RemoveAll(kTable);
    ASSERT_TRUE(tarvtest::PlantAt(kTable, Plant::kFifo));
    tarvtest::SyslogClear();
    EXPECT_FALSE(OpenTable(kTable));
    EXPECT_TRUE(tarvtest::SyslogContains("/tmp/usbtab is a FIFO"));
    unlink(kTable);
    tarvtest::WriteFile(kTable, "sdq=/usb/1/2\n");
    EXPECT_TRUE(OpenTable(kTable));
}

TEST(FixedNameOutput, RootsOwnFileIsKeptEmptiedOrAppendedTo)
{
    constexpr const char *kOut = "/tmp/raid_add.log";
    struct Case {
        OutputOpen how;
        const char *want;
    } cases[] = {
        {OutputOpen::kKeep, "new-old\n"},
        {OutputOpen::kTruncate, "new-"},
        {OutputOpen::kAppend, "old-old\nnew-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.how));
        tarvtest::WriteFile(kOut, "old-old\n", 0600);
        struct stat before{};
        ASSERT_EQ(stat(kOut, &before), 0);
        tarv::UniqueFd fd(OpenOutput(kOut, O_RDWR, c.how, 0644));
        ASSERT_TRUE(fd);
        ASSERT_TRUE(tarv::WriteAll(fd.get(), "new-", 4));
        EXPECT_EQ(ReadAll(fd.get()), c.want);
        struct stat after{};
        ASSERT_EQ(stat(kOut, &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 07777, 0600u);
    }
    unlink(kOut);
    tarv::UniqueFd fd(OpenOutput(kOut, O_WRONLY, OutputOpen::kTruncate, 0640));
    ASSERT_TRUE(fd);
    struct stat st{};
    ASSERT_EQ(fstat(fd.get(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0640u & ~static_cast<mode_t>(umask(umask(0))));
    EXPECT_EQ(fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
}

TEST(FixedNameOutput, APlantIsReplacedNeverWrittenThroughOrWaitedOn)
{
    constexpr const char *kOut = "/tmp/partition.sdq";
    for (const tarvtest::PlantCase &c : tarvtest::AllPlants()) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(kOut);
        for (const std::string &aside : tarvtest::MovedAside(kOut))
            tarvtest::RemoveAll(aside);
        ASSERT_TRUE(tarvtest::PlantAt(kOut, c.plant, "the stranger's\n"));
        struct stat planted{};
        ASSERT_EQ(lstat(kOut, &planted), 0);
        // The stranger keeps its file open: whatever root writes must not reach it.
        tarv::UniqueFd kept(c.plant == Plant::kStrangersFile ? open(kOut, O_RDONLY) : -1);
        tarvtest::SyslogClear();
        tarv::UniqueFd fd(OpenOutput(kOut, O_WRONLY, OutputOpen::kTruncate, 0644));
        ASSERT_TRUE(fd) << strerror(errno);
        ASSERT_TRUE(tarv::WriteAll(fd.get(), "sfdisk says\n", 12));
        EXPECT_TRUE(tarvtest::SyslogContains(std::string(kOut) + " is "));
        struct stat st{};
        ASSERT_EQ(lstat(kOut, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 077, 0044u & ~static_cast<mode_t>(umask(umask(0))));
        EXPECT_EQ(tarvtest::ReadFile(kOut), "sfdisk says\n");
        EXPECT_EQ(tarvtest::ReadFile(tarvtest::kVictim), tarvtest::kVictimText);
        if (kept)
            EXPECT_EQ(ReadAll(kept.get()), "the stranger's\n");
        // A directory cannot go without its content: it is moved aside as it was, the
        // stranger's still and empty, nothing written into it.
        const std::vector<std::string> aside = tarvtest::MovedAside(kOut);
        if (c.plant == Plant::kDirectory) {
            ASSERT_EQ(aside.size(), 1u);
            struct stat moved{};
            ASSERT_EQ(lstat(aside[0].c_str(), &moved), 0);
            EXPECT_EQ(moved.st_ino, planted.st_ino);
            EXPECT_EQ(moved.st_uid, tarvtest::kOtherUid);
            EXPECT_TRUE(std::filesystem::is_empty(aside[0]));
            EXPECT_TRUE(tarvtest::SyslogContains(std::string(kOut) + " is another user's directory (uid 4242, mode "));
            EXPECT_TRUE(tarvtest::SyslogContains("; moved aside to " + aside[0]));
        } else {
            EXPECT_TRUE(aside.empty());
        }
    }

    // A second name of a file of root's (where links to others' files are allowed) is not
    // emptied: the file keeps its content and the name gets a file of its own.
    tarvtest::RemoveAll(kOut);
    constexpr const char *kRootsFile = "/tmp/.roots-own";  // a link stays on its file system
    tarvtest::WriteFile(kRootsFile, tarvtest::kVictimText, 0600);
    ASSERT_EQ(link(kRootsFile, kOut), 0);
    tarv::UniqueFd fd(OpenOutput(kOut, O_WRONLY, OutputOpen::kTruncate, 0644));
    ASSERT_TRUE(fd);
    EXPECT_EQ(tarvtest::ReadFile(kRootsFile), tarvtest::kVictimText);
    EXPECT_TRUE(tarvtest::SyslogContains("/tmp/partition.sdq is a file with other links"));
}

TEST(FixedNameDirectory, WhatAStrangerHoldsIsMovedAsideForRootsOwn)
{
    constexpr const char *kDir = "/tmp/lock";
    struct Case {
        const char *what;
        std::function<bool()> plant;
        const char *kind;
    };
    auto plant = [](Plant p) { return [p] { return tarvtest::PlantAt(kDir, p); }; };
    auto roots = [](mode_t mode) {
        return [mode] { return mkdir(kDir, 0700) == 0 && chmod(kDir, mode) == 0; };
    };
    const Case cases[] = {
        {"a link to root's file", plant(Plant::kLink), "a symbolic link"},
        {"a FIFO", plant(Plant::kFifo), "a FIFO"},
        {"another user's file", plant(Plant::kStrangersFile), "another user's file"},
        {"another user's directory", plant(Plant::kDirectory), "another user's directory"},
        {"root's directory open to others", roots(0777), "a directory writable by others"},
        {"root's directory open to its group", roots(0775), "a directory writable by others"},
    };
    const mode_t mask = umask(0077);  // the mode is exact whatever the mask
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(kDir);
        for (const std::string &aside : tarvtest::MovedAside(kDir))
            tarvtest::RemoveAll(aside);
        ASSERT_TRUE(c.plant());
        struct stat planted{};
        ASSERT_EQ(lstat(kDir, &planted), 0);
        tarvtest::SyslogClear();
        bool created = false;
        tarv::UniqueFd fd(TakeDirectory(kDir, 0755, &created));
        ASSERT_TRUE(fd) << strerror(errno);
        EXPECT_TRUE(created);
        struct stat st{};
        ASSERT_EQ(lstat(kDir, &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        struct stat opened{};
        ASSERT_EQ(fstat(fd.get(), &opened), 0);
        EXPECT_EQ(opened.st_ino, st.st_ino);
        const std::vector<std::string> aside = tarvtest::MovedAside(kDir);
        ASSERT_EQ(aside.size(), 1u);
        struct stat moved{};
        ASSERT_EQ(lstat(aside[0].c_str(), &moved), 0);
        EXPECT_EQ(moved.st_ino, planted.st_ino);
        EXPECT_EQ(tarvtest::ReadFile(tarvtest::kVictim), tarvtest::kVictimText);
        EXPECT_TRUE(tarvtest::SyslogContains(std::string(kDir) + " is " + c.kind + " (uid " +
                                             std::to_string(planted.st_uid) + ", mode "));
    }
    umask(mask);

    // Root's own closed directory is kept as it is, whatever it holds.
    tarvtest::RemoveAll(kDir);
    tarvtest::MakeDirs(kDir, 0700);
    tarvtest::WriteFile(std::string(kDir) + "/lock_pw", "");
    struct stat before{};
    ASSERT_EQ(lstat(kDir, &before), 0);
    bool created = true;
    tarv::UniqueFd fd(TakeDirectory(kDir, 0755, &created));
    ASSERT_TRUE(fd);
    EXPECT_FALSE(created);
    struct stat after{};
    ASSERT_EQ(lstat(kDir, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0700u);
    EXPECT_TRUE(tarvtest::Exists(std::string(kDir) + "/lock_pw"));
}

// Another user who remakes a name as a directory as fast as a loop can, for as long as it
// lives.
class Refiller {
public:
    explicit Refiller(const std::string &path)
    {
        pid_ = fork();
        if (pid_ == 0) {
            alarm(60);  // never outlives a broken test
            if (setgroups(0, nullptr) != 0 || setresgid(tarvtest::kUsersGid, tarvtest::kUsersGid, tarvtest::kUsersGid) != 0 ||
                setresuid(tarvtest::kOtherUid, tarvtest::kOtherUid, tarvtest::kOtherUid) != 0)
                _exit(1);
            for (;;)
                mkdir(path.c_str(), 0777);
        }
    }
    ~Refiller()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Refiller(const Refiller &) = delete;
    Refiller &operator=(const Refiller &) = delete;

private:
    pid_t pid_ = -1;
};

// Waits (a bounded while) until the stranger's entry stands at path.
bool StrangersThere(const std::string &path)
{
    for (int i = 0; i < 2000; ++i) {
        struct stat st{};
        if (lstat(path.c_str(), &st) == 0 && st.st_uid == tarvtest::kOtherUid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(FixedNameRefilled, ANameRemadeInALoopIsRootsAfterEveryCall)
{
    // The boot mount point, the lock and space folders and the array repair's log: whoever
    // remakes the name while root takes it never makes root give up.
    struct Case {
        const char *path;
        bool directory;
    } const cases[] = {
        {"/tmp/bootmnt", true},
        {"/tmp/lock", true},
        {"/tmp/space", true},
        {"/tmp/raid_add.log", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        tarvtest::RemoveAll(c.path);
        int failed = 0;
        {
            Refiller stranger(c.path);
            for (int round = 0; round < 30; ++round) {
                // Root's own entry of the round before goes; the stranger's comes back at once.
                struct stat st{};
                if (lstat(c.path, &st) == 0 && st.st_uid == 0)
                    ASSERT_EQ(c.directory ? rmdir(c.path) : unlink(c.path), 0);
                ASSERT_TRUE(StrangersThere(c.path));
                tarv::UniqueFd fd(c.directory ? TakeDirectory(c.path, 0755)
                                              : OpenOutput(c.path, O_WRONLY, OutputOpen::kTruncate, 0644));
                struct stat held{}, opened{};
                if (!fd || lstat(c.path, &held) != 0 || fstat(fd.get(), &opened) != 0 ||
                    held.st_ino != opened.st_ino || held.st_uid != 0 || S_ISDIR(held.st_mode) != c.directory)
                    ++failed;
            }
        }
        EXPECT_EQ(failed, 0);
        tarvtest::RemoveAll(c.path);
        for (const std::string &aside : tarvtest::MovedAside(c.path)) {
            struct stat st{};
            ASSERT_EQ(lstat(aside.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, tarvtest::kOtherUid) << "only the stranger's entries are aside";
            tarvtest::RemoveAll(aside);
        }
    }
}

TEST(FixedNameClosedFolder, RootsOwnEntryIsRefusedAndStays)
{
    // In a folder only root writes nobody else can have put it there: what root left at an
    // output name or a folder's name is neither moved aside nor removed.
    constexpr const char *kDir = "/var/lib/tarv-out";
    const std::string name = std::string(kDir) + "/entry";
    struct Case {
        const char *what;
        std::function<bool()> make;
        bool output;  // OpenOutput, else TakeDirectory
        int err;
    };
    auto dir = [&] {
        tarvtest::MakeDirs(name, 0755);
        tarvtest::WriteFile(name + "/inside", "root's\n");
        return true;
    };
    const Case cases[] = {
        {"root's directory at an output name", dir, true, EISDIR},
        {"root's link at an output name", [&] { return symlink(tarvtest::kVictim, name.c_str()) == 0; }, true, ELOOP},
        {"root's FIFO at an output name", [&] { return mkfifo(name.c_str(), 0600) == 0; }, true, ENXIO},
        {"root's file at a folder's name", [&] { tarvtest::WriteFile(name, "root's\n"); return true; }, false, EEXIST},
        {"root's directory open to others at a folder's name",
         [&] { return dir() && chmod(name.c_str(), 0777) == 0; }, false, EEXIST},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(kDir);
        tarvtest::MakeDirs(kDir, 0755);
        tarvtest::WriteFile(tarvtest::kVictim, tarvtest::kVictimText);
        ASSERT_TRUE(c.make());
        const std::map<std::string, std::string> before = tarvtest::TreeSnapshot(kDir);
        struct stat was{};
        ASSERT_EQ(lstat(name.c_str(), &was), 0);
        tarvtest::SyslogClear();
        errno = 0;
        tarv::UniqueFd fd(c.output ? OpenOutput(name.c_str(), O_WRONLY, OutputOpen::kTruncate, 0644)
                                   : TakeDirectory(name.c_str(), 0755));
        EXPECT_FALSE(fd);
        EXPECT_EQ(errno, c.err);
        struct stat st{};
        ASSERT_EQ(lstat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, was.st_ino);
        EXPECT_EQ(tarvtest::TreeSnapshot(kDir), before);
        EXPECT_TRUE(tarvtest::MovedAside(name).empty());
        EXPECT_EQ(tarvtest::ReadFile(tarvtest::kVictim), tarvtest::kVictimText);
        EXPECT_TRUE(tarvtest::SyslogContains(name + " is "));
        EXPECT_TRUE(tarvtest::SyslogContains("; left as it is"));
    }

    // Another user's directory there is still that user's doing, and goes aside.
    tarvtest::RemoveAll(kDir);
    tarvtest::MakeDirs(kDir, 0755);
    tarvtest::MakeDirs(name, 0755);
    ASSERT_EQ(chown(name.c_str(), tarvtest::kOtherUid, tarvtest::kUsersGid), 0);
    tarv::UniqueFd fd(OpenOutput(name.c_str(), O_WRONLY, OutputOpen::kTruncate, 0644));
    ASSERT_TRUE(fd);
    EXPECT_EQ(tarvtest::MovedAside(name).size(), 1u);
    tarvtest::RemoveAll(kDir);
}

}  // namespace
