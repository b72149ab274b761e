#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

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

    // Root never writes through a link planted at the fixed name in /tmp.
    WriteFile("/etc/victim", "keep");
    ASSERT_EQ(symlink("/etc/victim", UPDT_PROGRESS_FILE), 0);
    EXPECT_EQ(UPDTProgressSet('A', 0), -1);
    EXPECT_EQ(ReadFile("/etc/victim"), "keep");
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
