/*
 * Runs the TLIBCFile* calls against real files, directories, links and a FIFO created under /etc
 * and /tmp, then checks the return value and what is left on disk. Failures are also observed
 * through the TLIBC error code and the captured syslog. Both outlive a single call, so tests reset
 * them before a call whose effect on them matters. Each test uses path names of its own, which
 * keeps one test's leftovers out of another's expectations. Lists are allocated by the test,
 * passed by address to the enumeration and freed by the test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/list.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// Copies the entries into strings and sorts them, because directory order is unspecified and the
// expected vectors are written in sorted order.
std::vector<std::string> Sorted(TLIBSZLIST *list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list->nItem; ++i)
        items.push_back(TLIBCSzListGet(list, i));
    std::sort(items.begin(), items.end());
    return items;
}

TEST(FileEnumDir, ListsByTheTypeLinksLeadTo)
{
    const std::string dir = "/etc/enum-test";
    MakeDirs(dir + "/d");
    WriteFile(dir + "/f", "");
    WriteFile(dir + "/#hidden", "");
    ASSERT_EQ(symlink("d", (dir + "/ld").c_str()), 0);
    ASSERT_EQ(symlink("f", (dir + "/lf").c_str()), 0);
    // Neither this link nor the FIFO below is in any expected set, not even with flags 0: an entry
    // has to lead to a directory or a regular file to be listed.
    ASSERT_EQ(symlink("nowhere", (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);

    using V = std::vector<std::string>;
    // The type flags and the match flags share one int. Flags 0 lists both types, the same as
    // setting both type flags. With "l" and the file flag, "ld" drops out because it leads to a
    // directory, leaving "lf".
    struct Case {
        const char *pattern;
        int flags;
        V expect;
    } cases[] = {
        {nullptr, TLIB_FILE_ENUM_DIR, V{"d", "ld"}},
        {nullptr, TLIB_FILE_ENUM_FILE, V{"#hidden", "f", "lf"}},
        {nullptr, 0, V{"#hidden", "d", "f", "ld", "lf"}},
        {nullptr, TLIB_FILE_ENUM_DIR | TLIB_FILE_ENUM_FILE, V{"#hidden", "d", "f", "ld", "lf"}},
        {"l", TLIB_FILE_ENUM_FILE, V{"lf"}},
        {"d", TLIB_FILE_MATCH_PREFIX, V{"d"}},
        {"D", TLIB_FILE_MATCH_SUFFIX | TLIB_FILE_MATCH_CASELESS, V{"d", "ld"}},
        {"hidden", 0, V{}},  // a name passes the line test, so "#..." never matches
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pattern ? c.pattern : "NULL") + " " + std::to_string(c.flags));
        // A fresh list for each case, since entries already held would add to the returned count.
        TLIBSZLIST *list = TLIBCSzListAlloc(0);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(TLIBCFileEnumDir(dir.c_str(), c.pattern, &list, c.flags), static_cast<int>(c.expect.size()));
        EXPECT_EQ(Sorted(list), c.expect);
        TLIBCSzListFree(list);
    }

    // The count includes what the list held before.
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    ASSERT_EQ(TLIBCSzListPush(&list, "earlier"), 0);
    // One earlier entry plus "d" and "ld" makes 3.
    EXPECT_EQ(TLIBCFileEnumDir(dir.c_str(), nullptr, &list, TLIB_FILE_ENUM_DIR), 3);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileEnumDir("/etc/enum-missing", nullptr, &list, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    // -1 sets every flag bit, and the call must refuse it as a bad parameter.
    EXPECT_EQ(TLIBCFileEnumDir(dir.c_str(), nullptr, &list, -1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    TLIBCSzListFree(list);
}

TEST(FileEnumDir, EntryPathLongerThanItsBufferFails)
{
    // A directory whose path fits, holding a name that makes the entry path too long.
    std::string dir = "/etc";
    // Each pass adds 201 characters to the initial 4, so the loop stops after 20 passes at 4024,
    // still short enough for the system to open.
    while (dir.size() < 3900)
        dir += "/" + std::string(200, 'd');
    MakeDirs(dir);
    const int dfd = open(dir.c_str(), O_DIRECTORY | O_RDONLY);
    ASSERT_GE(dfd, 0);
    const std::string name(250, 'f');
    // Created relative to the directory descriptor: the full path would be 4024 + 1 + 250 = 4275
    // characters, beyond what a path-based open accepts, while the 250-character name alone is
    // within the usual limit of 255.
    const int fd = openat(dfd, name.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    close(dfd);
    // Guards the setup, so that the failure expected below really comes from the length.
    ASSERT_GT(dir.size() + 1 + name.size(), 4095u);

    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileEnumDir(dir.c_str(), nullptr, &list, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    EXPECT_EQ(list->nItem, 0);
    TLIBCSzListFree(list);
}

TEST(FileCheckDir, WantsAnAbsoluteDirectory)
{
    WriteFile("/etc/checkdir-file", "");
    // A trailing slash is accepted, but "/" is rejected like a relative or null path. A regular
    // file or a missing path is a plain 0 that sets no error code.
    struct Case {
        const char *path;
        int ret;
        bool badParameter;
    } cases[] = {
        {"/etc", 1, false},        {"/tmp/", 1, false},       {"/", 0, true},
        {"tmp", 0, true},          {nullptr, 0, true},        {"/etc/checkdir-file", 0, false},
        {"/etc/no-such-dir", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path ? c.path : "NULL");
        TLIBCErrSetCode(0);
        tarvtest::SyslogClear();
        EXPECT_EQ(TLIBCFileCheckDir(c.path), c.ret);
        EXPECT_EQ(TLIBCErrGet(), c.badParameter ? TLIB_ERR_BAD_PARAMETER : 0);
        // Compared with the flag rather than just expected, so the message must also be absent
        // when the path is well formed.
        EXPECT_EQ(tarvtest::SyslogContains("Parameters error. [0x0D00 file_check_dir.cpp:"), c.badParameter);
    }
}

TEST(FileExist, OnlyRegularFilesLinksFollowed)
{
    WriteFile("/etc/exist-file", "");
    ASSERT_EQ(symlink("/etc/exist-file", "/etc/exist-link"), 0);
    // The link itself exists but its target does not, so the answer must be 0.
    ASSERT_EQ(symlink("/etc/exist-none", "/etc/exist-dangling"), 0);
    EXPECT_EQ(TLIBCFileExist("/etc/exist-file"), 1);
    EXPECT_EQ(TLIBCFileExist("/etc/exist-link"), 1);
    EXPECT_EQ(TLIBCFileExist("/etc/exist-dangling"), 0);
    EXPECT_EQ(TLIBCFileExist("/etc"), 0);
    EXPECT_EQ(TLIBCFileExist("/etc/exist-none"), 0);
    EXPECT_EQ(TLIBCFileExist(nullptr), 0);
}

TEST(FileTouch, CreatesAnEmptyFileOrKeepsTheOne)
{
    EXPECT_EQ(TLIBCFileTouch("/etc/touch-new"), 0);
    EXPECT_EQ(ReadFile("/etc/touch-new"), "");
    WriteFile("/etc/touch-old", "content\n");
    EXPECT_EQ(TLIBCFileTouch("/etc/touch-old"), 0);
    EXPECT_EQ(ReadFile("/etc/touch-old"), "content\n");

    tarvtest::SyslogClear();
    // An existing directory is an error, unlike an existing regular file, and the log carries the
    // EEXIST text.
    EXPECT_EQ(TLIBCFileTouch("/etc"), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("file exist: /etc, errno=File exists"));

    // A dangling link planted in /tmp does not make root create its target.
    ASSERT_EQ(symlink("/etc/touch-target", "/tmp/touch-link"), 0);
    EXPECT_EQ(TLIBCFileTouch("/tmp/touch-link"), -1);
    EXPECT_FALSE(Exists("/etc/touch-target"));

    tarvtest::SyslogClear();
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileTouch(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(tarvtest::SyslogContains("Bad parameters"));
}

TEST(FileTempfileOpen, MakesAUniqueFileFromTheTemplate)
{
    // A writable array, because the X's are overwritten in place with the name chosen; the read
    // below uses templ to find the file.
    char templ[] = "/tmp/tempfile-test.XXXXXX";
    FILE *fp = TLIBCFileTempfileOpen(templ);
    ASSERT_NE(fp, nullptr);
    EXPECT_STRNE(templ, "/tmp/tempfile-test.XXXXXX");
    fputs("written\n", fp);
    // Closing flushes the buffered text, which the read below depends on.
    fclose(fp);
    EXPECT_EQ(ReadFile(templ), "written\n");

    char missingDir[] = "/etc/no-such-dir/t.XXXXXX";
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileTempfileOpen(missingDir), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    // Without trailing X's there is nothing to make unique, and this is reported with the same
    // code as a failed open.
    char noX[] = "/tmp/tempfile-no-template";
    EXPECT_EQ(TLIBCFileTempfileOpen(noX), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_EQ(TLIBCFileTempfileOpen(nullptr), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(FileWrappers, PassThePlatformResults)
{
    WriteFile("/etc/wrap-a", "a");
    EXPECT_EQ(TLIBCFileRename("/etc/wrap-a", "/etc/wrap-b"), 0);
    EXPECT_EQ(ReadFile("/etc/wrap-b"), "a");
    // The source was already renamed away, so this attempt must fail.
    EXPECT_EQ(TLIBCFileRename("/etc/wrap-a", "/etc/wrap-c"), -1);
    EXPECT_EQ(TLIBCFileUnlink("/etc/wrap-b"), 0);
    EXPECT_FALSE(Exists("/etc/wrap-b"));
    EXPECT_EQ(TLIBCFileUnlink("/etc/wrap-b"), -1);
    MakeDirs("/etc/wrap-dir");
    // Unlink does not take directories, even empty ones, so the directory is still there for the
    // remove below.
    EXPECT_EQ(TLIBCFileUnlink("/etc/wrap-dir"), -1);
    EXPECT_EQ(TLIBCFileRemove("/etc/wrap-dir"), 0);  // remove takes empty directories too
    EXPECT_FALSE(Exists("/etc/wrap-dir"));
    EXPECT_EQ(TLIBCFileRemove(nullptr), -1);
}

}  // namespace
