/*
 * Exercises reading, comparing, writing and removing "key=value" lines through real files on disk.
 * A typical test writes a small file, makes one library call and then checks the return value, the
 * error code and, for writers, the content or inode left behind. The error code outlives the call
 * that set it, so it is reset wherever a test must show which call raised it. A small owning
 * wrapper supplies the string hashes that the bulk readers fill and the bulk writer uses up. Lines
 * starting with "#" count as comments for readers and writers alike, and the writers leave them in
 * place.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// Shared by most tests below; each of them writes its own content first, so none depends on what
// an earlier test left here.
const char kConf[] = "/etc/kv-test.conf";

// Owns one library hash for the length of a scope, so a failed expectation or an early return
// still frees it. Keep one wrapper per hash: the destructor frees the pointer it holds.
class Hash {
public:
    Hash() : h_(TLIBCSzHashAlloc(0)) {}
    ~Hash() { TLIBCSzHashFree(h_); }
    TLIBSZHASH *get() const { return h_; }
    // For calls that take the hash by address, as they may store a different pointer. Fetch get()
    // again after such a call instead of keeping an older result.
    TLIBSZHASH **addr() { return &h_; }
    // A failed ASSERT leaves only this method, not the calling test, which is marked as failed but
    // runs on.
    void Set(const char *k, const char *v) { ASSERT_GE(TLIBCSzHashSetValue(&h_, k, v), 0); }
    std::string Get(const char *k) const
    {
        // The marker keeps a missing key apart from a key stored with an empty value, which comes
        // back as "".
        const char *v = TLIBCSzHashGetValue(h_, k);
        return v != nullptr ? v : "<absent>";
    }
    int Count() const { return h_->nUsed; }

private:
    TLIBSZHASH *h_;
};

struct stat StatOf(const char *path)
{
    struct stat st {};
    // EXPECT is needed here, since ASSERT can't be used in a function that returns a value. After
    // a failed stat the caller gets the zeroed structure.
    EXPECT_EQ(stat(path, &st), 0) << path;
    return st;
}

TEST(KeyValueGet, ReadsTheCountedOccurrence)
{
    // A positive ret is the value's length plus one for the terminator: "1" gives 2, and "x y"
    // gives 4 once its double quotes are stripped. Single quotes are ordinary characters, so 'q'
    // also gives 4. With MATCH_LAST the last line with the key decides even if its value is empty;
    // there is no falling back to an earlier "a=5".
    struct Case {
        const char *content;
        const char *key;
        int flags;
        int ret;
        const char *value;  // nullptr: 0 with 0x2000
    } cases[] = {
        {"a=1\na=2\n", "a", 0, 2, "1"},
        {"a=1\na=2\n", "a", TLIB_FILE_MATCH_LAST, 2, "2"},
        {"a=\n", "a", 0, 0, nullptr},
        {"a = \"x y\"\n", "a", 0, 4, "x y"},
        {"\t\"a\"\t=  'q'  \r\n", "a", 0, 4, "'q'"},
        {"#a=1\n;a=2\na=3", "a", 0, 2, "3"},  // comments, no final newline
        {"A=1\n", "a", 0, 0, nullptr},       // keys are case-sensitive
        {"ab=1\nb=2\n", "a", 0, 0, nullptr},
        {"a==b\n", "a", 0, 3, "=b"},
        {"==a=1\n", "a", 0, 2, "1"},          // leading "=" are passed over
        {"a\na=1\n", "a", 0, 0, nullptr},     // a key without "=" has no value
        {"a=\na=5\n", "a", TLIB_FILE_MATCH_LAST, 2, "5"},
        {"a=5\na=\n", "a", TLIB_FILE_MATCH_LAST, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        WriteFile(kConf, c.content);
        // Differs from every expected value, so the comparison below passes only if the call
        // really wrote to the buffer.
        char buf[64] = "untouched";
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCFileGetKeyValue(kConf, c.key, buf, sizeof(buf), c.flags), c.ret);
        if (c.value != nullptr) {
            EXPECT_STREQ(buf, c.value);
            EXPECT_EQ(TLIBCFileGetKeyValue(kConf, c.key, nullptr, 0, c.flags), c.ret);  // size only
        } else {
            // An empty value and an absent key look the same to the caller: both return 0 with
            // this code.
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
        }
    }
}

TEST(KeyValueGet, Failures)
{
    WriteFile(kConf, "xy=xy\n");
    // "xy" needs three bytes with its terminator, so two are one short. The later call with a size
    // of 3 just fits; the size passed in is the limit, not the real length of the array.
    char buf[2] = {'q', 'q'};
    EXPECT_EQ(TLIBCFileGetKeyValue(kConf, "xy", buf, sizeof(buf), 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    EXPECT_EQ(buf[0], 'q');  // nothing copied
    char big[8];
    EXPECT_EQ(TLIBCFileGetKeyValue(kConf, "xy", big, 3, 0), 3);

    // Each row spoils one argument. The last one pairs a null buffer with a size of 8, which is
    // refused, while null with size 0 is the valid query for the needed size.
    struct Bad {
        const char *path, *key;
        char *buf;
        int cb, flags;
    } bad[] = {{nullptr, "xy", big, 8, 0}, {kConf, nullptr, big, 8, 0}, {kConf, "xy", big, 8, -1},
               {kConf, "xy", nullptr, 8, 0}};
    for (const Bad &b : bad) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCFileGetKeyValue(b.path, b.key, b.buf, b.cb, b.flags), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(TLIBCFileGetKeyValue("/etc/no-such.conf", "xy", big, 8, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    // A directory is reported with the same code as a missing file.
    EXPECT_EQ(TLIBCFileGetKeyValue("/etc", "xy", big, 8, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
}

TEST(KeyValueCheck, ComparesIgnoringCaseWithADefaultForAbsentKeys)
{
    // The last argument is the answer for a key without a value. "empty" counts as such a key, so
    // it returns the default 1 although the line exists.
    WriteFile(kConf, "on=YES\noff=no\nempty=\n");
    EXPECT_EQ(TLIBCFileCheckKeyValue(kConf, "on", "yes", 0), 1);
    EXPECT_EQ(TLIBCFileCheckKeyValue(kConf, "off", "yes", 1), 0);
    EXPECT_EQ(TLIBCFileCheckKeyValue(kConf, "missing", "yes", 1), 1);
    EXPECT_EQ(TLIBCFileCheckKeyValue(kConf, "missing", "yes", 0), 0);
    EXPECT_EQ(TLIBCFileCheckKeyValue(kConf, "empty", "yes", 1), 1);
    // The default covers missing keys, not failures: an unreadable file or a null argument gives 0
    // even with a default of 1. Only the error code tells that 0 from a plain mismatch.
    EXPECT_EQ(TLIBCFileCheckKeyValue("/etc/no-such.conf", "on", "yes", 1), 0);
    EXPECT_EQ(TLIBCFileCheckKeyValue(kConf, "on", nullptr, 1), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(KeyValueRead, GetPairReadsEveryPair)
{
    // Four pairs are counted: name, empty, name again and q. The count is of lines read, not of
    // distinct keys, so the repeated name counts twice while the hash keeps its last value. The
    // comments, "flag" and "=nokey" add nothing.
    WriteFile(kConf,
              "# comment=1\n; also=1\nname = \"a b\"\nflag\n=nokey\nempty=\nname=last\n \"q\"=v=w\n");
    Hash h;
    // Entered beforehand to show that the file's pairs are added to the hash and don't replace its
    // content.
    h.Set("kept", "from before");
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileGetPair(kConf, h.addr()), 4);
    EXPECT_EQ(h.Get("name"), "last");
    EXPECT_EQ(h.Get("empty"), "");
    EXPECT_EQ(h.Get("q"), "v=w");
    EXPECT_EQ(h.Get("kept"), "from before");
    EXPECT_EQ(h.Get("flag"), "<absent>");
    EXPECT_EQ(h.Get("# comment"), "<absent>");
    EXPECT_EQ(TLIBCErrGet(), 0);  // skipped lines are no failure

    EXPECT_EQ(TLIBCFileGetPair("/etc/no-such.conf", h.addr()), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_EQ(TLIBCFileGetPair(kConf, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(KeyValueRead, GetKeysSplitsAtAnySeparatorCharacter)
{
    // Without a key list, the four lines that have both key and value give 3, since speed occurs
    // twice and is counted once. The value starts after the run of separators and may contain one
    // itself, as "1500:x" does.
    WriteFile(kConf, "#skip: 1\nspeed: 100\n  duplex \t full \nmtu:1500:x\nlonely\nspeed: 10\n:: 7\n");
    {
        Hash h;
        EXPECT_EQ(TLIBCFileGetKeys(kConf, nullptr, h.addr(), ": \t"), 3);
        EXPECT_EQ(h.Get("speed"), "10");  // a later occurrence overwrites
        EXPECT_EQ(h.Get("duplex"), "full");
        EXPECT_EQ(h.Get("mtu"), "1500:x");
        EXPECT_EQ(h.Get("7"), "<absent>");  // the first field is its key, with no value part
        EXPECT_EQ(h.Get("lonely"), "<absent>");
    }
    {
        // A fresh hash is needed: the "10" stored for speed above would otherwise blur which
        // occurrence this call picked. With a key list the first occurrence wins, the reverse of
        // the call without one.
        Hash h;
        TLIBSZLIST *keys = TLIBCSzListAlloc(0);
        TLIBCSzListPush(&keys, "speed");
        TLIBCSzListPush(&keys, "mtu");
        EXPECT_EQ(TLIBCFileGetKeys(kConf, keys, h.addr(), ":"), 2);
        EXPECT_EQ(h.Get("speed"), "100");  // the first occurrence of a listed key
        EXPECT_EQ(h.Get("mtu"), "1500:x");
        EXPECT_EQ(h.Get("duplex \t full"), "<absent>");
        EXPECT_EQ(keys->nItem, 2);  // the caller's list is not consumed
        TLIBCSzListFree(keys);
    }
    Hash h;
    // The key list may be null, meaning all keys, but the separators may not.
    EXPECT_EQ(TLIBCFileGetKeys(kConf, nullptr, h.addr(), nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TLIBCFileGetKeys("/etc/no-such.conf", nullptr, h.addr(), "="), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
}

TEST(KeyValueLine, KeyMatchCutsTheLineAtTheKey)
{
    // The line is changed in place, and "after" is what remains of it. The cut falls on the "="
    // behind the key, so blanks, quotes and leading "=" in front of it survive. It also happens
    // when the key differs: "ab=1" becomes "ab" and returns 0, so a caller that still needs the
    // full line must copy it first. Comment lines and lines without "=" stay whole.
    struct Case {
        const char *line, *key;
        int match;
        const char *after;
    } cases[] = {
        {"a=1\n", "a", 1, "a"},      {" a =1\n", "a", 1, " a "}, {"\"a\"=1", "a", 1, "\"a\""},
        {"==a=1\n", "a", 1, "==a"},  {"#a=1\n", "a", 0, "#a=1\n"}, {";a=1", "a", 0, ";a=1"},
        {"ab=1\n", "a", 0, "ab"},   {"a\n", "a", 1, "a\n"},     {"A=1", "a", 0, "A"},
    };
    for (const Case &c : cases) {
        char line[32];
        // The call writes into its argument, so it needs an array; a string literal must not be
        // modified.
        strcpy(line, c.line);
        EXPECT_EQ(TLIBCFileLineKeyMatch(line, c.key), c.match) << c.line;
        EXPECT_STREQ(line, c.after);
    }
    EXPECT_EQ(TLIBCFileLineKeyMatch(nullptr, "a"), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(KeyValueFormat, CheckFormatWantsKeyEqualsValueNewline)
{
    // A valid format has exactly two string conversions with "=" between them and a newline after
    // the second. Width, precision and literal text are allowed. "%*s" would take an extra
    // argument and "%ls" a wide string, so both fail; "%%s" is a literal percent sign and an "s",
    // which leaves "%%s=%s\n" with one conversion.
    struct Case {
        const char *format;
        int ok;
    } cases[] = {
        {"%s=%s\n", 1},    {"%s=\"%s\"\n", 1}, {"%s = %s ;\n", 1}, {"%-20s=%.5s\n", 1},
        {"%s=%s\n%%", 1},  {"%s %s\n", 0},     {"%s=%s", 0},       {"%s%s=\n", 0},
        {"=%s%s\n", 0},    {"%s=%d\n", 0},     {"%s=%s\n%s", 0},   {"%%s=%s\n", 0},
        {"%s=%*s\n", 0},   {"%s=%ls\n", 0},    {"%s=%s%n\n", 0},   {"%s=%s\n%", 0},
    };
    for (const Case &c : cases) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCFileCheckFormat(c.format), c.ok) << c.format;
        EXPECT_EQ(TLIBCErrGet(), c.ok ? 0 : TLIB_ERR_BAD_FORMAT) << c.format;
    }
    // Null is valid because the writers take it as a request for their default format.
    EXPECT_EQ(TLIBCFileCheckFormat(nullptr), 1);
}

TEST(KeyValueSet, SetKeyValueReplacesTheFirstLineAndDropsTheRest)
{
    // In the third row "a=1" becomes "a=9", the later "a=3" is dropped and both comments stay.
    // With a null format the old text up to "=" is kept, whereas a given format rebuilds the whole
    // line. A last line without a newline gets one before anything is appended, and a "\r"
    // disappears with the old value.
    struct Case {
        const char *before, *key, *value, *format, *after;
    } cases[] = {
        {" a =1", "a", "2", nullptr, " a =2\n"},  // the text before "=" is kept exactly
        {" a =1", "b", "2", nullptr, " a =1\nb=2\n"},
        {"a=1\n#a=0\n;a=0\nb=4\na=3\n", "a", "9", nullptr, "a=9\n#a=0\n;a=0\nb=4\n"},
        {"x=1\n", "k", "v", "%s=\"%s\"\n", "x=1\nk=\"v\"\n"},
        {"k=\"old\"\n", "k", "new", "%s=\"%s\"\n", "k=\"new\"\n"},
        {"", "k", "v", nullptr, "k=v\n"},
        {"flag\n", "flag", "yes", nullptr, "flag=yes\n"},
        {"k=1\r\n", "k", "", nullptr, "k=\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        WriteFile(kConf, c.before);
        EXPECT_EQ(TLIBCFileSetKeyValue(kConf, c.key, c.value, c.format), 1);
        EXPECT_EQ(ReadFile(kConf), c.after);
    }
}

TEST(KeyValueSet, SetKeyValueCreatesAMissingFile)
{
    const char path[] = "/etc/kv-new.conf";
    ASSERT_FALSE(Exists(path));
    // This mask would cut a newly created 0644 file down to 0600, so the mode check below proves
    // that the mode doesn't depend on it. The mask belongs to the whole process and has to be
    // restored.
    const mode_t old = umask(077);
    EXPECT_EQ(TLIBCFileSetKeyValue(path, "a", "2", "%s=\"%s\"\n"), 1);
    umask(old);
    EXPECT_EQ(ReadFile(path), "a=\"2\"\n");
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0644u);
}

TEST(KeyValueSet, WritersRefuseLineBreaksInKeysAndValues)
{
    // Written out as it stands, the value "x\nadmin=yes" would become two lines, the second one
    // setting another key.
    WriteFile(kConf, "admin=no\n");
    struct Case {
        const char *key, *value;
    } cases[] = {{"name", "x\nadmin=yes"}, {"name", "x\radmin=yes"}, {"a\nadmin", "yes"}};
    for (const Case &c : cases) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCFileSetKeyValue(kConf, c.key, c.value, nullptr), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        Hash set;
        // A valid entry next to the bad one shows that a single bad entry refuses the whole call:
        // "ok" is not written, and both entries stay in the hash.
        set.Set("ok", "1");
        set.Set(c.key, c.value);
        EXPECT_EQ(TLIBCFileSetKeys(kConf, set.get(), nullptr, nullptr), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(set.Count(), 2);
    }
    EXPECT_EQ(ReadFile(kConf), "admin=no\n");
}

TEST(KeyValueSet, WritersRefuseKeysWithEqualsAndBadFormats)
{
    // A line is split at its first "=", so "b=c=v" is key "b" with value "c=v". A key "b=c" could
    // be written but never found again.
    const std::string before = "a=1\nb=c=v\n";
    WriteFile(kConf, before, 0640);
    const struct stat old = StatOf(kConf);
    struct Case {
        const char *key, *format;
    } cases[] = {
        {"b=c", nullptr},
        {"=", nullptr},
        {"a", "%s=%s%s\n"},
        {"a", "%s=%d\n"},
        {"a", "%s %s\n"},
        {"a", "%s=%s"},
        {"a", "%n%s=%s\n"},
        {"a", "%s=%s\n%s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + (c.format != nullptr ? c.format : "<default>"));
        // The second, identical call must fail in the same way, so a refusal can't depend on what
        // the first call left behind.
        for (int call = 0; call < 2; ++call) {
            TLIBCErrSetCode(0);
            EXPECT_EQ(TLIBCFileSetKeyValue(kConf, c.key, "v", c.format), -1);
            // The writers report a bad format as a bad parameter, while the format check called
            // directly sets TLIB_ERR_BAD_FORMAT.
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        }
        Hash set;
        set.Set(c.key, "v");
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCFileSetKeys(kConf, set.get(), nullptr, c.format), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(ReadFile(kConf), before);
    const struct stat now = StatOf(kConf);
    EXPECT_EQ(now.st_ino, old.st_ino);  // not even rewritten
    EXPECT_EQ(now.st_mode & 07777, 0640u);

    // Formats of the right shape still work.
    EXPECT_EQ(TLIBCFileSetKeyValue(kConf, "a", "2", "%s = \"%s\"\n"), 1);
    EXPECT_EQ(ReadFile(kConf), "a = \"2\"\nb=c=v\n");
}

TEST(KeyValueSet, SetKeysReplacesRemovesAndAppendsInOneRewrite)
{
    // Each entry is used up by the first line with its key, so the second "a=0" and "c=2" survive.
    // That differs from setting a single key, which drops the later lines.
    WriteFile(kConf, "a=0\na=0\n# b=0\nc=1\n\n  \nc=2\nd=4");
    Hash set, remove;
    set.Set("a", "1");
    set.Set("b", "2");
    remove.Set("c", "");
    remove.Set("never", "");
    // a replaced once, the first c dropped, b appended after a newline for the last line.
    EXPECT_EQ(TLIBCFileSetKeys(kConf, set.get(), remove.get(), nullptr), 3);
    EXPECT_EQ(ReadFile(kConf), "a=1\na=0\n# b=0\n\n  \nc=2\nd=4\nb=2\n");
    // Applied entries are taken out of both hashes, so a hash can't be reused for a second file
    // without filling it again. What is left in the remove hash names the keys that were not
    // found.
    EXPECT_EQ(set.Count(), 0);
    EXPECT_EQ(remove.Get("c"), "<absent>");
    EXPECT_EQ(remove.Get("never"), "");

    // The remove hash may be NULL; a missing file is created with mode 0644.
    const char path[] = "/etc/kv-keys-new.conf";
    Hash more;
    more.Set("x", "1");
    more.Set("y", "2");
    EXPECT_EQ(TLIBCFileSetKeys(path, more.get(), nullptr, "%s=\"%s\"\n"), 2);
    const std::string content = ReadFile(path);
    // The order of appended keys follows the hash, so either order is accepted.
    EXPECT_TRUE(content == "x=\"1\"\ny=\"2\"\n" || content == "y=\"2\"\nx=\"1\"\n") << content;
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0644u);

    EXPECT_EQ(TLIBCFileSetKeys(nullptr, more.get(), nullptr, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TLIBCFileSetKeys(kConf, nullptr, nullptr, nullptr), -1);
}

TEST(KeyValueRemove, RemoveKeyDropsEveryLineWithTheKey)
{
    // The result is the number of lines dropped: "a=1" and " a = 4" make 2, and the comment stays.
    WriteFile(kConf, "a=1\nb=2\n#a=3\n a = 4\n");
    EXPECT_EQ(TLIBCFileRemoveKey(kConf, "a"), 2);
    EXPECT_EQ(ReadFile(kConf), "b=2\n#a=3\n");

    // With no matching line the file must not be replaced; equal content alone wouldn't show that,
    // but the same inode does.
    const ino_t inode = StatOf(kConf).st_ino;
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileRemoveKey(kConf, "zzz"), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    EXPECT_EQ(StatOf(kConf).st_ino, inode);
    EXPECT_EQ(ReadFile(kConf), "b=2\n#a=3\n");

    // A file that cannot be opened for reading sets no new error code.
    TLIBCErrSetCode(TLIB_ERR_NOT_FOUND);
    EXPECT_EQ(TLIBCFileRemoveKey("/etc/no-such.conf", "a"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    EXPECT_FALSE(Exists("/etc/no-such.conf"));
    // A directory opens, and is refused by the rewrite.
    tarvtest::MakeDirs("/etc/kv-dir.conf");
    EXPECT_EQ(TLIBCFileRemoveKey("/etc/kv-dir.conf", "a"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_EQ(TLIBCFileRemoveKey(kConf, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(KeyValueRewrite, KeepsOwnerGroupAndModeOfTheOldFile)
{
    // Lambdas without captures convert to plain function pointers, which lets one loop run all
    // three writers through the same checks.
    struct Writer {
        const char *name;
        int (*write)();
    } writers[] = {
        {"SetKeyValue", [] { return TLIBCFileSetKeyValue(kConf, "a", "2", nullptr); }},
        {"SetKeys",
         [] {
             TLIBSZHASH *set = TLIBCSzHashAlloc(0);
             TLIBCSzHashSetValue(&set, "b", "3");
             const int ret = TLIBCFileSetKeys(kConf, set, nullptr, nullptr);
             TLIBCSzHashFree(set);
             return ret;
         }},
        {"RemoveKey", [] { return TLIBCFileRemoveKey(kConf, "a"); }},
    };
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        // Owner and group differ from each other so that a mix-up would show, and the mode differs
        // from the 0644 given to new files.
        WriteFile(kConf, "a=1\n", 0640, 1234, 5678);
        const ino_t inode = StatOf(kConf).st_ino;
        EXPECT_GT(w.write(), 0);
        const struct stat st = StatOf(kConf);
        // Owner, group and mode belong to the inode, so a replacement file has them only if the
        // writer carries them over.
        EXPECT_NE(st.st_ino, inode);  // a new file took the old one's place
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

}  // namespace
