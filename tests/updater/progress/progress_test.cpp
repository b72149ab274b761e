#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "planted.h"
#include "tarv_test.h"
#include "updater/updater.h"

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

TEST(ProgressRecord, IsWrittenAtByteZeroAndNeverTruncated)
{
    ASSERT_FALSE(Exists(UPDT_PROGRESS_FILE));
    ASSERT_EQ(UPDTProgressSet('A', 0), 0);
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "A:0:      ");

    ASSERT_EQ(UPDTProgressSet('C', 100), 0);
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "C:100:      ");

    // A shorter record leaves the tail of the longer one behind its six blanks.
    ASSERT_EQ(UPDTProgressSet('P', 0), 0);
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "P:0:        ");
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE).size(), 12u);

    ASSERT_EQ(UPDTProgressSet('P', -21), 0);
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "P:-21:      ");
}

TEST(ProgressRecord, LockedFileIsLeftAlone)
{
    WriteFile(UPDT_PROGRESS_FILE, "A:10:      ");
    int holder = open(UPDT_PROGRESS_FILE, O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_SH), 0);  // a watcher reading the record

    EXPECT_EQ(UPDTFileWriteLocked(UPDT_PROGRESS_FILE, "P:0:      ", 0), -2);
    EXPECT_EQ(UPDTFileWriteLocked(UPDT_PROGRESS_FILE, "P:0:      ", 1), -2);
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "A:10:      ");

    flock(holder, LOCK_UN);
    close(holder);
    EXPECT_EQ(UPDTFileWriteLocked(UPDT_PROGRESS_FILE, "P:0:      ", 0), 0);
}

TEST(ProgressRecord, FailuresAreReported)
{
    // A full disk is a failed write, not a success.
    tarvtest::MakeDirs("/mnt/full");
    ASSERT_EQ(mount("tmpfs", "/mnt/full", "tmpfs", 0, "size=4k"), 0);
    WriteFile("/mnt/full/progress", "");
    WriteFile("/mnt/full/filler", std::string(8192, 'x'));  // may be cut short by the full disk
    EXPECT_EQ(UPDTFileWriteLocked("/mnt/full/progress", "C:70:      ", 1), -3);

    EXPECT_EQ(UPDTFileWriteLocked("/no/such/dir/progress", "A:0:      ", 1), -1);

    // Root never writes through a link planted at the fixed name in /tmp: the link goes.
    WriteFile("/etc/victim", "keep");
    ASSERT_EQ(symlink("/etc/victim", UPDT_PROGRESS_FILE), 0);
    EXPECT_EQ(UPDTProgressSet('A', 0), 0);
    EXPECT_EQ(ReadFile("/etc/victim"), "keep");
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "A:0:      ");
}

TEST(ProgressRecord, OnlyRootsOwnFileIsWrittenAnythingElseIsMadeAnew)
{
    // Another user who put the file there first would decide what a watcher shows.
    for (const char *path : {UPDT_PROGRESS_FILE, UPDT_MESSAGE_FILE}) {
        for (const tarvtest::PlantCase &c : tarvtest::AllPlants()) {
            if (c.plant == tarvtest::Plant::kDirectory)
                continue;
            SCOPED_TRACE(std::string(path) + ": " + c.what);
            tarvtest::RemoveAll(path);
            ASSERT_TRUE(tarvtest::PlantAt(path, c.plant, "D:100:      "));
            const int kept = c.plant == tarvtest::Plant::kStrangersFile ? open(path, O_RDONLY) : -1;
            ASSERT_EQ(UPDTFileWriteLocked(path, "P:7:      ", 1), 0);
            struct stat st {};
            ASSERT_EQ(lstat(path, &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(st.st_mode & 022, 0u);
            EXPECT_EQ(ReadFile(path), "P:7:      ");
            EXPECT_EQ(ReadFile(tarvtest::kVictim), tarvtest::kVictimText);
            if (kept >= 0) {
                char buf[32] = {};
                EXPECT_GT(read(kept, buf, sizeof buf - 1), 0);
                EXPECT_STREQ(buf, "D:100:      ");  // the stranger's copy never saw the record
                close(kept);
            }
        }
        // Root's own file that others may write is not root's alone either.
        tarvtest::RemoveAll(path);
        WriteFile(path, "D:100:      ");
        chmod(path, 0666);
        ASSERT_EQ(UPDTFileWriteLocked(path, "P:8:      ", 1), 0);
        struct stat st {};
        ASSERT_EQ(stat(path, &st), 0);
        EXPECT_EQ(st.st_mode & 022, 0u);
        EXPECT_EQ(ReadFile(path), "P:8:      ");
    }
    // A directory at the name is no progress file: it is moved aside, and the record written.
    tarvtest::RemoveAll(UPDT_PROGRESS_FILE);
    ASSERT_TRUE(tarvtest::PlantAt(UPDT_PROGRESS_FILE, tarvtest::Plant::kDirectory));
    EXPECT_EQ(UPDTProgressSet('A', 0), 0);
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "A:0:      ");
    EXPECT_EQ(tarvtest::MovedAside(UPDT_PROGRESS_FILE).size(), 1u);
}

TEST(ProgressRecord, RootsOwnDirectoryInAClosedFolderStaysWhereItIs)
{
    // Nobody else can have put it below "/var/lib": the write is refused and nothing moves.
    tarvtest::MakeDirs("/var/lib/updt/progress", 0755);
    WriteFile("/var/lib/updt/progress/kept", "root's\n");
    struct stat before {};
    ASSERT_EQ(lstat("/var/lib/updt/progress", &before), 0);
    EXPECT_EQ(UPDTFileWriteLocked("/var/lib/updt/progress", "P:7:      ", 1), -1);
    struct stat after {};
    ASSERT_EQ(lstat("/var/lib/updt/progress", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadFile("/var/lib/updt/progress/kept"), "root's\n");
    EXPECT_TRUE(tarvtest::MovedAside("/var/lib/updt/progress").empty());
    tarvtest::RemoveAll("/var/lib/updt");
}

TEST(MessageFile, WritesQuotedValueAtByteZero)
{
    WriteFile(UPDT_MESSAGE_FILE, std::string(40, '#'));
    ASSERT_EQ(UPDTMessageSet("extramsg", "Disk full"), 0);
    EXPECT_EQ(ReadFile(UPDT_MESSAGE_FILE), "extramsg=\"Disk full\"" + std::string(20, '#'));
}

TEST(UpdateLog, LinesCarryALocalTimeStamp)
{
    UPDTLogWrite("Start of the update...");
    UPDTLogWrite("100% %s");
    UPDTLogWrite(nullptr);
    std::string log = ReadFile(UPDT_LOG_FILE);
    std::regex line(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\tStart of the update\.\.\.\n)"
                    R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\t100% %s\n)");
    EXPECT_TRUE(std::regex_match(log, line)) << log;
}

TEST(UpdateLog, TrimEmptiesOnlyALogOverTenThousandBytes)
{
    struct Case {
        size_t size;
        bool emptied;
    } cases[] = {{10000, false}, {10001, true}};
    for (const auto &c : cases) {
        WriteFile(UPDT_LOG_FILE, std::string(c.size, 'x'));
        UPDTLogTrim();
        EXPECT_EQ(ReadFile(UPDT_LOG_FILE).size(), c.emptied ? 0 : c.size) << c.size;
    }
    tarvtest::RemoveAll(UPDT_LOG_FILE);
    UPDTLogTrim();  // a missing log stays missing
    EXPECT_FALSE(Exists(UPDT_LOG_FILE));
}
