// Root's tables and output files at fixed names in "/tmp", with a stranger's plant there first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/fd.h"
#include "file/file_rewrite.h"
#include "planted.h"
#include "tarv_test.h"

namespace {

using tarv::file::OpenOutput;
using tarv::file::OpenTable;
using tarv::file::OutputOpen;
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
        if (c.plant == Plant::kDirectory)
            continue;
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(kOut);
        ASSERT_TRUE(tarvtest::PlantAt(kOut, c.plant, "the stranger's\n"));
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

    // A directory stays; the open fails.
    tarvtest::RemoveAll(kOut);
    ASSERT_TRUE(tarvtest::PlantAt(kOut, Plant::kDirectory));
    errno = 0;
    EXPECT_LT(OpenOutput(kOut, O_WRONLY, OutputOpen::kTruncate, 0644), 0);
    EXPECT_EQ(errno, EISDIR);
    struct stat st{};
    ASSERT_EQ(lstat(kOut, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
