/*
 * Checks the library's record of the last failure (code, file name and line) and the calls that
 * append to or empty a log file. The record outlasts successful calls, so a test that expects a
 * certain code clears it first or overwrites it. The log tests work on real paths under /var/log,
 * /tmp and /etc and need the right to write there.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv_test.h"

using tarvtest::ReadFile;
using tarvtest::WriteFile;

TEST(ErrorRecord, StartsEmptyAndKeepsTheLastFailure)
{
    EXPECT_EQ(TLIBCErrGet(), 0);
    EXPECT_EQ(TLIBCErrGetFile(), nullptr);
    EXPECT_EQ(TLIBCErrGetLine(), 0);

    static const char kFile[] = "list_insert.c";
    TLIBCErrSet(TLIB_ERR_NOT_FOUND, kFile, 42);
    // A successful library call leaves the record alone.
    ASSERT_EQ(TLIBCErrorLogSet("/tmp/ok.log", "fine"), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    // Compares addresses, not text: the record hands back the pointer it was given, so the name
    // must outlive it, as a static array does.
    EXPECT_EQ(TLIBCErrGetFile(), kFile);
    EXPECT_EQ(TLIBCErrGetLine(), 42);

    TLIBCErrSetCode(TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TLIBCErrGetFile(), nullptr);
    EXPECT_EQ(TLIBCErrGetLine(), 0);
}

TEST(ErrorRecord, MacroRecordsBaseNameAndLine)
{
    // Must stay directly above the macro, since the expected number is this line plus one.
    int line = __LINE__ + 1;
    TLIBC_ERR_SET(TLIB_ERR_OPEN);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_STREQ(TLIBCErrGetFile(), "error_test.cpp");
    EXPECT_EQ(TLIBCErrGetLine(), line);
}

TEST(ErrorRecord, AllocationFailureInABodyRecordsTheCallersBaseNameAndLine)
{
    int line = __LINE__ + 1;
    EXPECT_EQ(tarv::OrOutOfMemory(-1, []() -> int { throw std::bad_alloc(); }), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OUT_OF_MEMORY);
    EXPECT_STREQ(TLIBCErrGetFile(), "error_test.cpp");
    EXPECT_EQ(TLIBCErrGetLine(), line);
}

TEST(ErrorLog, AppendsTextVerbatimWithOneNewline)
{
    const std::string path = "/var/log/errlog-test.log";
    // Used as a format string, this text would read arguments that were not passed.
    ASSERT_EQ(TLIBCErrorLogSet(path.c_str(), "100% done %s %d"), 0);
    EXPECT_EQ(ReadFile(path), "100% done %s %d\n");
    ASSERT_EQ(TLIBCErrorLogSet(path.c_str(), "second"), 0);
    EXPECT_EQ(ReadFile(path), "100% done %s %d\nsecond\n");
}

TEST(ErrorLog, ResetEmptiesOrCreates)
{
    const std::string path = "/var/log/errlog-reset.log";
    TLIBCErrorLogReset(path.c_str());
    EXPECT_EQ(ReadFile(path), "");
    WriteFile(path, "old lines\n");
    TLIBCErrorLogReset(path.c_str());
    EXPECT_EQ(ReadFile(path), "");
    TLIBCErrorLogReset(nullptr);  // does nothing, does not crash
}

TEST(ErrorLog, FailuresSetTheirCodes)
{
    // /dev/full accepts the open and fails the write, which separates the write code from the open
    // code.
    struct Case {
        const char *path;
        const char *text;
        int code;
    } cases[] = {
        {nullptr, "x", TLIB_ERR_BAD_PARAMETER},
        {"/var/log/x.log", nullptr, TLIB_ERR_BAD_PARAMETER},
        {"/no/such/dir/x.log", "x", TLIB_ERR_OPEN},
        {"/dev/full", "x", TLIB_ERR_WRITE},
    };
    for (const auto &c : cases) {
        // Cleared so that a code left by the previous case cannot pass for this one.
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCErrorLogSet(c.path, c.text), -1) << (c.path ? c.path : "(null)");
        EXPECT_EQ(TLIBCErrGet(), c.code) << (c.path ? c.path : "(null)");
    }
}

TEST(ErrorLog, NeverWritesThroughASymbolicLink)
{
    WriteFile("/etc/victim", "keep\n");
    ASSERT_EQ(symlink("/etc/victim", "/tmp/link.log"), 0);
    EXPECT_EQ(TLIBCErrorLogSet("/tmp/link.log", "x"), -1);
    TLIBCErrorLogReset("/tmp/link.log");
    EXPECT_EQ(ReadFile("/etc/victim"), "keep\n");
}
