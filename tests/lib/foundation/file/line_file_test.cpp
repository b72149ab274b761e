/*
 * Exercises matching, fetching, replacing, deleting, inserting and reading whole lines of text
 * files. The matching rules are pinned down first on plain strings; the later tests pass patterns
 * and flags of the same kind to calls that work on real files. Return values separate a line
 * found, no match (0) and failure (-1), with the error code giving the reason. Content shows what
 * was written, while the inode shows whether a file was replaced or left in place.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/list.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

const char kFile[] = "/etc/line-test.conf";

// Returns the file's inode, which changes when a new file takes over the name. If stat fails, the
// test is marked as failed and the result is 0.
ino_t InodeOf(const char *path)
{
    struct stat st {};
    EXPECT_EQ(stat(path, &st), 0) << path;
    return st.st_ino;
}

TEST(LineMatch, FlagsTable)
{
    const int P = TLIB_FILE_MATCH_PREFIX, S = TLIB_FILE_MATCH_SUFFIX, C = TLIB_FILE_MATCH_CASELESS;
    // Flags of 0 search anywhere in the line, including its newline, whereas a suffix is compared
    // with the text before the newline. Prefix and suffix together match if either does: "abcd"
    // starts with "abc" but doesn't end with it. Caseless matching allows for letters that change
    // length, so "ß" equals "SS" and "straße" matches "STRASSE".
    struct Case {
        const char *line;
        const char *pattern;
        int flags;
        int ret;
    } cases[] = {
        {"xabc\n", "abc", S, 1},
        {"xabc", "abc", S, 1},   // no newline: the end of the text
        {"ab\n", "abc", S, 0},   // shorter than the pattern
        {"abcx\n", "abc", S, 0},
        {"abc\n", "c\n", 0, 1},  // anywhere: the newline is part of the searched text
        {"abc def\n", "abc", P, 1},
        {" abc\n", "abc", P, 0},
        {" abc\n", "abc", 0, 1},
        {"abcd", "abc", P | S, 1},  // prefix is tested first
        {"#abc\n", "abc", 0, 0},    // comments never match
        {";abc\n", "", 0, 0},
        {"#x\n", "#", P, 0},
        {"", "", 0, 1},
        {"hello world\n", "WORLD", 0, 0},
        {"hello world\n", "WORLD", C, 1},
        {"straße\n", "STRASSE", C, 1},
        {"Straße 1\n", "strasse", C | P, 1},
        {"path/FILE.TXT\n", ".txt", C | S, 1},
        // Upper case longer than the text: "ŉ" is "ʼN", "ǰ" is "J" and a combining caron.
        // Such a text must not turn into an empty one that matches every line.
        {"abc\n", "ŉ", C, 0},
        {"xʼny\n", "ŉ", C, 1},
        {"ǰx\n", "X", C | S, 1},
        {"ǰx\n", "Y", C | S, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + c.pattern + " / " + std::to_string(c.flags));
        EXPECT_EQ(TLIBCFileLineMatch(c.line, c.pattern, c.flags), c.ret);
    }

    TLIBCErrSetCode(0);
    // A refused argument returns 0, just like a line that doesn't match, so only the error code
    // tells the two apart.
    EXPECT_EQ(TLIBCFileLineMatch(nullptr, "a", 0), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileLineMatch("a", "a", -1), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(LineGet, CopiesTheCountedLineWithoutItsNewline)
{
    // The result is the line's length plus one for the terminator, with the newline left out:
    // "five5" gives 6 and "five5 again" gives 12. The commented line contains the pattern too but
    // is passed over.
    WriteFile(kFile, "one\nfive5\n#five commented\nfive5 again\nlast");
    char buf[64];
    EXPECT_EQ(TLIBCFileGetLine(kFile, "five", buf, sizeof(buf), 0), 6);
    EXPECT_STREQ(buf, "five5");
    EXPECT_EQ(TLIBCFileGetLine(kFile, "five", buf, sizeof(buf), TLIB_FILE_MATCH_LAST), 12);
    EXPECT_STREQ(buf, "five5 again");
    EXPECT_EQ(TLIBCFileGetLine(kFile, "last", buf, sizeof(buf), TLIB_FILE_MATCH_SUFFIX), 5);
    EXPECT_STREQ(buf, "last");

    // The line of five characters needs six bytes.
    char six[6], five[5];
    EXPECT_EQ(TLIBCFileGetLine(kFile, "five5", six, sizeof(six), 0), 6);
    EXPECT_STREQ(six, "five5");
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileGetLine(kFile, "five5", five, sizeof(five), 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);

    // No match is 0 and an unreadable file is -1, so a caller testing only for a negative result
    // would miss the absent line.
    EXPECT_EQ(TLIBCFileGetLine(kFile, "absent", buf, sizeof(buf), 0), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    EXPECT_EQ(TLIBCFileGetLine("/etc/line-missing", "a", buf, sizeof(buf), 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    // A size of 0 is refused even with a valid buffer; it doesn't act as a query for the needed
    // size.
    EXPECT_EQ(TLIBCFileGetLine(kFile, "a", buf, 0, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TLIBCFileGetLine(kFile, nullptr, buf, sizeof(buf), 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(LineSet, ReplacesOrDeletesOneLine)
{
    // The pattern "a=" occurs in three lines, but the comment doesn't count, which leaves the
    // first and the fourth as candidates. One of them changes and the other stays.
    const char content[] = "a=1\n#a=0\nb=2\na=3\n";
    struct Case {
        // Null deletes the matched line instead of replacing it.
        const char *newLine;
        int flags;
        const char *expect;
    } cases[] = {
        {"x", 0, "x\n#a=0\nb=2\na=3\n"},
        {"x", TLIB_FILE_MATCH_LAST, "a=1\n#a=0\nb=2\nx\n"},
        {nullptr, 0, "#a=0\nb=2\na=3\n"},  // exactly one line goes, the first match
        {nullptr, TLIB_FILE_MATCH_LAST, "a=1\n#a=0\nb=2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.newLine ? c.newLine : "NULL") + " " + std::to_string(c.flags));
        WriteFile(kFile, content);
        EXPECT_EQ(TLIBCFileSetLine(kFile, "a=", c.newLine, c.flags), 1);
        EXPECT_EQ(ReadFile(kFile), c.expect);
    }

    // The last line without a newline gets one with its replacement.
    WriteFile(kFile, "a\nb");
    EXPECT_EQ(TLIBCFileSetLine(kFile, "b", "c", 0), 1);
    EXPECT_EQ(ReadFile(kFile), "a\nc\n");

    // No match: nothing is rewritten.
    WriteFile(kFile, content);
    // Taken after the write, as the comparisons further down must refer to this very file.
    const ino_t before = InodeOf(kFile);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileSetLine(kFile, "zz", "x", 0), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    EXPECT_EQ(ReadFile(kFile), content);
    EXPECT_EQ(InodeOf(kFile), before);

    EXPECT_EQ(TLIBCFileSetLine(nullptr, "a", "x", 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TLIBCFileSetLine(kFile, nullptr, "x", 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    // A negative flag is no refusal; no line matches with it.
    EXPECT_EQ(TLIBCFileSetLine(kFile, "a=", "x", -1), 0);
    // Matching a line directly with a negative flag reports a bad parameter; here the caller sees
    // the ordinary "not found" instead.
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    EXPECT_EQ(ReadFile(kFile), content);
    EXPECT_EQ(InodeOf(kFile), before);
}

TEST(LineSet, MissingFileIsCreatedHoldingTheLine)
{
    // With no file there is nothing to match, so the pattern plays no part and the new line
    // becomes the whole content.
    EXPECT_EQ(TLIBCFileSetLine("/etc/line-new1", "a", "new line", 0), 1);
    EXPECT_EQ(ReadFile("/etc/line-new1"), "new line\n");
    struct stat st {};
    ASSERT_EQ(stat("/etc/line-new1", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // Deleting from a missing file still creates it, empty, and reports 1 as for a real change.
    EXPECT_EQ(TLIBCFileSetLine("/etc/line-new2", "a", nullptr, 0), 1);
    EXPECT_TRUE(Exists("/etc/line-new2"));
    EXPECT_EQ(ReadFile("/etc/line-new2"), "");
}

TEST(LineAdd, InsertsAtThePlaceItsPatternAndFlagsGive)
{
    const int A = TLIB_FILE_ADD_AFTER;
    // The pattern picks a line, MATCH_LAST chooses the last match over the first, and ADD_AFTER
    // moves the new line behind it. For "x1", "y", "x2" and pattern "x", the new line lands before
    // x1 by default, before x2 with MATCH_LAST and after x2 with both flags. Where the text before
    // it lacks a final newline, one is added so the two lines don't run together.
    struct Case {
        const char *content;
        const char *pattern;
        int flags;
        const char *expect;
    } cases[] = {
        {"a\nb\nc\n", nullptr, 0, "new\na\nb\nc\n"},  // no pattern: the first line
        {"a\nb\nc", nullptr, A, "a\nb\nc\nnew\n"},    // no pattern, after: appended
        {"", nullptr, 0, "new\n"},
        {"", nullptr, A, "new\n"},
        {"a\nb\nc\n", "b", 0, "a\nnew\nb\nc\n"},
        {"a\nb\nc\n", "b", A, "a\nb\nnew\nc\n"},
        {"a\nb", "b", A, "a\nb\nnew\n"},  // after a last line without newline
        {"x1\ny\nx2\n", "x", 0, "new\nx1\ny\nx2\n"},
        {"x1\ny\nx2\n", "x", TLIB_FILE_MATCH_LAST, "x1\ny\nnew\nx2\n"},
        {"x1\ny\nx2\n", "x", TLIB_FILE_MATCH_LAST | A, "x1\ny\nx2\nnew\n"},
        {"#b\nb\n", "b", 0, "#b\nnew\nb\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.content) + " / " + (c.pattern ? c.pattern : "NULL") + " / " +
                     std::to_string(c.flags));
        WriteFile(kFile, c.content);
        EXPECT_EQ(TLIBCFileAddLine(kFile, c.pattern, "new", c.flags), 1);
        EXPECT_EQ(ReadFile(kFile), c.expect);
    }
}

TEST(LineAdd, AppendsInPlaceAndCreatesOnlyMissingFiles)
{
    // Appending writes in place: the inode, owner and mode stay.
    WriteFile(kFile, "a\n", 0600, 1000, 1000);
    const ino_t before = InodeOf(kFile);
    EXPECT_EQ(TLIBCFileAddLine(kFile, nullptr, "b", TLIB_FILE_ADD_AFTER), 1);
    EXPECT_EQ(ReadFile(kFile), "a\nb\n");
    // Owner and mode are stored with the inode, so an unchanged inode rules out a replacement file
    // with attributes of its own.
    EXPECT_EQ(InodeOf(kFile), before);

    // No matching line: nothing is written.
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileAddLine(kFile, "zz", "c", 0), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    EXPECT_EQ(ReadFile(kFile), "a\nb\n");

    // A missing file holds the line alone, wherever it was to go.
    EXPECT_EQ(TLIBCFileAddLine("/etc/line-add-new", "zz", "only", TLIB_FILE_ADD_AFTER), 1);
    EXPECT_EQ(ReadFile("/etc/line-add-new"), "only\n");

    WriteFile("/etc/line-plain", "x\n");
    // Neither path is a missing file that could be created: the first has a regular file as its
    // parent, the second is a directory.
    for (const char *bad : {"/etc/line-plain/sub", "/etc"}) {
        SCOPED_TRACE(bad);
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCFileAddLine(bad, nullptr, "x", TLIB_FILE_ADD_AFTER), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    }
    EXPECT_EQ(TLIBCFileAddLine(kFile, nullptr, nullptr, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(LineAdd, LinkAtANameInTmpIsNeitherFollowedNorReplaced)
{
    // Two targets cover the two ways of following a link: an existing file would gain a line, and
    // a dangling one would be created. The checks at the end look at the targets, not at the
    // links.
    WriteFile("/etc/line-target", "keep\n");
    // Without the links, both calls would name missing files, which this function creates, so the
    // test stops here if linking fails.
    ASSERT_EQ(symlink("/etc/line-target", "/tmp/line-link"), 0);
    ASSERT_EQ(symlink("/etc/line-dangling-target", "/tmp/line-dangling"), 0);
    EXPECT_EQ(TLIBCFileAddLine("/tmp/line-link", nullptr, "x", TLIB_FILE_ADD_AFTER), -1);
    EXPECT_EQ(TLIBCFileAddLine("/tmp/line-dangling", nullptr, "x", TLIB_FILE_ADD_AFTER), -1);
    EXPECT_EQ(ReadFile("/etc/line-target"), "keep\n");
    EXPECT_FALSE(Exists("/etc/line-dangling-target"));
}

TEST(LineRead, ReadsLinesInPiecesOfAtMost1023Bytes)
{
    // The 2000 characters split into a piece of 1023 and one of 977 plus the newline. With
    // "before", "short" and "last" that makes the five items expected below.
    const std::string longLine(2000, 'x');
    WriteFile(kFile, longLine + "\nshort\nlast");
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    ASSERT_NE(list, nullptr);
    // An item already in the list must stay first, since lines are appended behind it.
    ASSERT_EQ(TLIBCSzListPush(&list, "before"), 0);
    EXPECT_EQ(TLIBCFileReadLines(kFile, &list), 0);
    ASSERT_EQ(list->nItem, 5);
    EXPECT_STREQ(TLIBCSzListGet(list, 0), "before");
    // Newlines are kept in the items, so a piece without one is either cut from a longer line, as
    // here, or the end of a file that lacks a final newline.
    EXPECT_EQ(std::string(TLIBCSzListGet(list, 1)), longLine.substr(0, 1023));
    EXPECT_EQ(std::string(TLIBCSzListGet(list, 2)), longLine.substr(1023) + "\n");
    EXPECT_STREQ(TLIBCSzListGet(list, 3), "short\n");
    EXPECT_STREQ(TLIBCSzListGet(list, 4), "last");

    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileReadLines("/etc/line-missing", &list), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    // The caller has to allocate the list; a null list is refused rather than created.
    TLIBSZLIST *none = nullptr;
    EXPECT_EQ(TLIBCFileReadLines(kFile, &none), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    TLIBCSzListFree(list);
}

}  // namespace
