#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

const char kFile[] = "/etc/section-test.conf";

// Text before the first header, two sections of one name, comments inside sections, an
// empty section whose header has trailing blanks, and no final newline.
const char kFixture[] =
    "; preamble\n"
    "top=1\n"
    "\n"
    "[a]\n"
    "k1=v1\n"
    "# comment in a\n"
    "k2 = \"v 2\"\n"
    "[b]\n"
    "x=1\n"
    "[a]\n"
    "k1=second\n"
    "[c]  \t\n"
    "[d] trailing text\n"
    "y=2";

class Hash {
public:
    explicit Hash(int size = 0) : h_(TLIBCSzHashAlloc(size)) {}
    ~Hash() { TLIBCSzHashFree(h_); }
    TLIBSZHASH *get() const { return h_; }
    TLIBSZHASH **addr() { return &h_; }
    void Set(const char *k, const char *v) { ASSERT_GE(TLIBCSzHashSetValue(&h_, k, v), 0); }
    std::string Get(const char *k) const
    {
        const char *v = TLIBCSzHashGetValue(h_, k);
        return v != nullptr ? v : "<absent>";
    }

private:
    TLIBSZHASH *h_;
};

ino_t InodeOf(const char *path)
{
    struct stat st {};
    EXPECT_EQ(stat(path, &st), 0) << path;
    return st.st_ino;
}

TEST(SectionHeader, HeaderAndNameTests)
{
    struct Case {
        const char *line;
        int header;
        int matchesA;
    } cases[] = {
        {"[a]\n", 1, 1},       {"[a]  \t\n", 1, 1}, {"[a]\r\n", 1, 1},  {"[a]", 1, 1},
        {"[a] x\n", 0, 0},     {" [a]\n", 0, 0},    {"[ a ]\n", 1, 0},  {"[A]\n", 1, 0},
        {"[ab]\n", 1, 0},      {"[]\n", 1, 0},      {"[\n", 0, 0},      {"a]\n", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const int len = static_cast<int>(strlen(c.line));
        EXPECT_EQ(TLIBCFileIsSectionLine(c.line, len), c.header);
        EXPECT_EQ(TLIBCFileMatchSection(c.line, len, "a"), c.matchesA);
    }
    // Only the given length counts.
    EXPECT_EQ(TLIBCFileIsSectionLine("[a] x", 3), 1);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileMatchSection(nullptr, 3, "a"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(SectionRead, EnumListsEveryHeaderInFileOrder)
{
    WriteFile(kFile, kFixture);
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    ASSERT_EQ(TLIBCSzListPush(&list, "earlier"), 0);
    EXPECT_EQ(TLIBCFileEnumSection(kFile, &list), 5);
    std::vector<std::string> names;
    for (int i = 0; i < list->nItem; ++i)
        names.push_back(TLIBCSzListGet(list, i));
    EXPECT_EQ(names, (std::vector<std::string>{"earlier", "a", "b", "a", "c"}));

    // A header of 1,024 bytes or more fails.
    WriteFile(kFile, "[" + std::string(1021, 'n') + "]\n");
    TLIBCSzListReset(list);
    EXPECT_EQ(TLIBCFileEnumSection(kFile, &list), -1);
    WriteFile(kFile, "[" + std::string(1020, 'n') + "]\n");  // 1,023 bytes
    EXPECT_EQ(TLIBCFileEnumSection(kFile, &list), 1);

    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileEnumSection("/etc/section-missing", &list), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    TLIBCSzListFree(list);
}

TEST(SectionRead, GetSectionReadsTheFirstSectionOfTheName)
{
    WriteFile(kFile, kFixture);
    Hash h;
    h.Set("kept", "yes");
    EXPECT_EQ(TLIBCFileGetSection(kFile, "a", h.addr()), 3);
    EXPECT_EQ(h.Get("k1"), "v1");
    EXPECT_EQ(h.Get("k2"), "v 2");
    EXPECT_EQ(h.Get("kept"), "yes");

    Hash none;
    EXPECT_EQ(TLIBCFileGetSection(kFile, "c", none.addr()), 0);  // empty
    EXPECT_EQ(TLIBCFileGetSection(kFile, "zz", none.addr()), 0);  // missing
    EXPECT_EQ(TLIBCFileGetSection(kFile, "d", none.addr()), 0);   // "[d] trailing text" is no header

    // Readers take body comments as pairs, and any "[" line ends the body.
    WriteFile(kFile, "[s]\n#a=1\nb=2\n[not a header\nc=3\n");
    Hash s;
    EXPECT_EQ(TLIBCFileGetSection(kFile, "s", s.addr()), 2);
    EXPECT_EQ(s.Get("#a"), "1");
    EXPECT_EQ(s.Get("c"), "<absent>");

    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileGetSection("/etc/section-missing", "s", s.addr()), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
}

TEST(SectionRead, GetSectionValueTellsAMissingSectionFromAMissingKey)
{
    WriteFile(kFile, kFixture);
    char buf[32];
    EXPECT_EQ(TLIBCFileGetSectionValue(kFile, "a", "k2", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "v 2");
    char small[3];
    EXPECT_EQ(TLIBCFileGetSectionValue(kFile, "a", "k2", small, sizeof(small)), 0);
    EXPECT_STREQ(small, "v ");  // cut to the buffer

    struct Case {
        const char *section;
        const char *key;
        int code;
    } cases[] = {{"c", "k1", TLIB_ERR_SECTION_NOT_FOUND},
                 {"zz", "k1", TLIB_ERR_SECTION_NOT_FOUND},
                 {"a", "zz", TLIB_ERR_NOT_FOUND}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCFileGetSectionValue(kFile, c.section, c.key, buf, sizeof(buf)), -1);
        EXPECT_EQ(TLIBCErrGet(), c.code);
    }

    tarvtest::SyslogClear();
    EXPECT_EQ(TLIBCFileGetSectionValue(kFile, "a", nullptr, buf, sizeof(buf)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != szKey)=[0]"));
    EXPECT_EQ(TLIBCFileGetSectionValue(kFile, "a", "k1", buf, 0), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (0 < cbValue)=[0]"));
}

TEST(SectionWrite, SetRenameAndRemoveKeepEverythingElse)
{
    Hash one;
    one.Set("n", "1");
    const std::string head = "; preamble\ntop=1\n\n";
    const std::string tail = "[c]  \t\n[d] trailing text\ny=2";
    struct Case {
        const char *what;
        int (*write)(TLIBSZHASH *h);
        std::string expect;
    } cases[] = {
        {"set", [](TLIBSZHASH *h) { return TLIBCFileSetSection(kFile, "a", nullptr, h, nullptr); },
         head + "[a]\nn=1\n# comment in a\n[b]\nx=1\n[a]\nn=1\n" + tail},
        {"rename", [](TLIBSZHASH *h) { return TLIBCFileSetSection(kFile, "a", "z", h, "%s = %s\n"); },
         head + "[z]\nn = 1\n# comment in a\n[b]\nx=1\n[z]\nn = 1\n" + tail},
        {"remove a", [](TLIBSZHASH *) { return TLIBCFileRemoveSection(kFile, "a"); },
         head + "# comment in a\n[b]\nx=1\n" + tail},  // the comment now belongs to no section
        {"remove b", [](TLIBSZHASH *) { return TLIBCFileRemoveSection(kFile, "b"); },
         head + "[a]\nk1=v1\n# comment in a\nk2 = \"v 2\"\n[a]\nk1=second\n" + tail},
        // The rewriters end a body where readers do, at any "[" line: "[d] trailing text"
        // and what follows it belong to no section the readers see, and stay.
        {"remove c", [](TLIBSZHASH *) { return TLIBCFileRemoveSection(kFile, "c"); },
         std::string(kFixture).replace(std::string(kFixture).find("[c]"), 7, "")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kFile, kFixture);
        EXPECT_EQ(c.write(one.get()), 1);
        EXPECT_EQ(ReadFile(kFile), c.expect);
    }
}

TEST(SectionWrite, NoMatchingSectionLeavesTheFileAlone)
{
    WriteFile(kFile, kFixture);
    const ino_t before = InodeOf(kFile);
    Hash one;
    one.Set("n", "1");
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileRemoveSection(kFile, "zz"), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileSetSection(kFile, "zz", nullptr, one.get(), nullptr), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    EXPECT_EQ(ReadFile(kFile), kFixture);
    EXPECT_EQ(InodeOf(kFile), before);

    EXPECT_EQ(TLIBCFileSetSection(kFile, "a", nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    // A refused line format or a pair holding a line break writes nothing.
    EXPECT_EQ(TLIBCFileSetSection(kFile, "a", nullptr, one.get(), "%s %d\n"), -1);
    Hash broken;
    broken.Set("k", "line\n[injected]");
    EXPECT_EQ(TLIBCFileSetSection(kFile, "a", nullptr, broken.get(), nullptr), -1);
    EXPECT_EQ(ReadFile(kFile), kFixture);

    // The rewriters never create a file.
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileRemoveSection("/etc/section-missing", "a"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_FALSE(Exists("/etc/section-missing"));
}

TEST(SectionWrite, RewriteKeepsOwnerAndModeAndFailsCleanly)
{
    WriteFile(kFile, kFixture, 0640, 1000, 1001);
    EXPECT_EQ(TLIBCFileRemoveSection(kFile, "b"), 1);
    struct stat st {};
    ASSERT_EQ(stat(kFile, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 1000u);
    EXPECT_EQ(st.st_gid, 1001u);

    const std::string dir = "/etc/section-ro";
    const std::string path = dir + "/x.conf";
    MakeDirs(dir);
    WriteFile(path, kFixture);
    ASSERT_EQ(mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    ASSERT_EQ(mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileRemoveSection(path.c_str(), "a"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_EQ(ReadFile(path), kFixture);
    umount(dir.c_str());
}

TEST(SectionWrite, SetSectionValueChangesOnlyTheKeysLine)
{
    // An existing key: its line in the first section of the name, and nothing else.
    WriteFile(kFile, kFixture);
    EXPECT_EQ(TLIBCFileSetSectionValue(kFile, "a", "k1", "new", "%s=%s\n"), 0);
    std::string expect = kFixture;
    expect.replace(expect.find("k1=v1"), 5, "k1=new");
    EXPECT_EQ(ReadFile(kFile), expect);

    // A new key: after the section's last line; values that would not read back are quoted.
    EXPECT_EQ(TLIBCFileSetSectionValue(kFile, "a", "k3", " padded ", "%s=%s\n"), 0);
    expect.insert(expect.find("[b]"), "k3=\" padded \"\n");
    EXPECT_EQ(ReadFile(kFile), expect);
    Hash h;
    EXPECT_EQ(TLIBCFileGetSection(kFile, "a", h.addr()), 3);
    EXPECT_EQ(h.Get("k1"), "new");
    EXPECT_EQ(h.Get("k2"), "v 2");
    EXPECT_EQ(h.Get("k3"), " padded ");

    // The last section of the file, without a final newline, and a later line of the key.
    WriteFile(kFile, "[s]\nq=1\n# q=0\nq=2\n\n");
    EXPECT_EQ(TLIBCFileSetSectionValue(kFile, "s", "q", "3", "%s=%s\n"), 0);
    EXPECT_EQ(ReadFile(kFile), "[s]\nq=3\n# q=0\n\n");
    WriteFile(kFile, "[s]\nq=1");
    EXPECT_EQ(TLIBCFileSetSectionValue(kFile, "s", "r", "2", "%s=\"%s\"\n"), 0);
    EXPECT_EQ(ReadFile(kFile), "[s]\nq=1\nr=\"2\"\n");

    // Missing or empty sections: nothing written.
    WriteFile(kFile, kFixture);
    EXPECT_EQ(TLIBCFileSetSectionValue(kFile, "c", "k", "v", "%s=%s\n"), -1);
    EXPECT_EQ(TLIBCFileSetSectionValue(kFile, "zz", "k", "v", "%s=%s\n"), -1);
    EXPECT_EQ(ReadFile(kFile), kFixture);

    tarvtest::SyslogClear();
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileSetSectionValue(kFile, "a", "k", "v", nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (NULL != szFormat)=[0]"));
}

TEST(SectionAdd, AppendsInPlaceUnlessTheSectionExists)
{
    Hash h;
    h.Set("k", "v");
    struct Case {
        const char *content;
        std::string expect;
    } cases[] = {
        {"", "\n[n]\nk=v\n"},  // an empty file gets a newline first
        {"x=1", "x=1\n[n]\nk=v\n"},
        {"x=1\n", "x=1\n[n]\nk=v\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        WriteFile(kFile, c.content, 0600);
        const ino_t before = InodeOf(kFile);
        EXPECT_EQ(TLIBCFileAddSection(kFile, "n", h.get(), nullptr), 1);
        EXPECT_EQ(ReadFile(kFile), c.expect);
        EXPECT_EQ(InodeOf(kFile), before);
        EXPECT_EQ(TLIBCFileAddSection(kFile, "n", h.get(), nullptr), 0);  // exists now
        EXPECT_EQ(ReadFile(kFile), c.expect);
    }

    // A header with trailing blanks counts as existing.
    WriteFile(kFile, kFixture);
    EXPECT_EQ(TLIBCFileAddSection(kFile, "c", h.get(), nullptr), 0);
    EXPECT_EQ(ReadFile(kFile), kFixture);

    EXPECT_EQ(TLIBCFileAddSection("/etc/section-added", "n", h.get(), "%s: %s\n"), -1);  // bad format
    EXPECT_FALSE(Exists("/etc/section-added"));
    EXPECT_EQ(TLIBCFileAddSection("/etc/section-added", "n", h.get(), nullptr), 1);
    EXPECT_EQ(ReadFile("/etc/section-added"), "\n[n]\nk=v\n");

    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileAddSection("/etc", "n", h.get(), nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
}

}  // namespace

namespace {

using Lines = std::vector<std::string>;

Lines SplitLines(const std::string &text)
{
    Lines out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

std::string Trimmed(const std::string &s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    const size_t e = s.find_last_not_of(" \t\r\n");
    std::string t = s.substr(b, e - b + 1);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
        t = t.substr(1, t.size() - 2);
    return t;
}

// The lines of a file without those that hold a pair of key in the first section of name
// (as readers delimit it): what a change of that one key must leave exactly as it was.
Lines OtherLines(const std::string &text, const std::string &name, const std::string &key)
{
    Lines out;
    enum { kBefore, kIn, kAfter } state = kBefore;
    for (const std::string &l : SplitLines(text)) {
        if (state == kIn && !l.empty() && l[0] == '[')
            state = kAfter;
        const size_t eq = l.find('=');
        const bool keyLine = state == kIn && l[0] != '#' && l[0] != ';' && eq != std::string::npos &&
                             Trimmed(l.substr(0, eq)) == key;
        if (!keyLine)
            out.push_back(l);
        if (state == kBefore && TLIBCFileMatchSection(l.c_str(), static_cast<int>(l.size()), name.c_str()) == 1)
            state = kIn;
    }
    return out;
}

std::map<std::string, std::string> SectionPairs(const char *name)
{
    TLIBSZHASH *h = TLIBCSzHashAlloc(0);
    TLIBCFileGetSection(kFile, name, &h);
    std::map<std::string, std::string> out;
    for (int i = 0; i < h->nSlots; ++i)
        if (h->slot[i].offKey != 0)
            out[reinterpret_cast<char *>(h) + h->slot[i].offKey] = reinterpret_cast<char *>(h) + h->slot[i].offValue;
    TLIBCSzHashFree(h);
    return out;
}

// Section files with what trips writers up: comments holding "=", quoted values with their
// own blanks, "[" lines that are no headers, blank lines, repeated keys and sections, text
// before the first header and a last line without a newline.
std::string GeneratedFile(std::mt19937 &rng)
{
    static const char *const kLines[] = {
        "[a]", "[b]", "[a]  ", "[not a header", "[c] text", "# k=1", "; q = 2", "#", "k=1", "k = \" padded \"",
        "q=\" padded \"", "q=\"\"", " q =x y", "r=\"quoted\"", "k=", "=v", "novalue", "", "  ", "s=1=2", "\tk\t=\t3",
    };
    std::string text;
    const int n = static_cast<int>(rng() % 14);
    for (int i = 0; i < n; ++i) {
        text += kLines[rng() % (sizeof(kLines) / sizeof(kLines[0]))];
        if (i + 1 < n || rng() % 2 == 0)
            text += '\n';
    }
    return text;
}

}  // namespace

TEST(SectionWrite, ARewriteChangesOnlyWhatItWasAskedToChange)
{
    std::mt19937 rng(2911);
    const char *const keys[] = {"k", "q", "new"};
    const char *const values[] = {"v", " padded ", "\"q\"", ""};
    int changed = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string before = GeneratedFile(rng);
        const std::string key = keys[rng() % 3];
        const std::string value = values[rng() % 4];
        SCOPED_TRACE("file:\n" + before + "\nset " + key + "=[" + value + "]");
        WriteFile(kFile, before);
        const auto pairsA = SectionPairs("a"), pairsB = SectionPairs("b");

        // One key of a section: every other line stays byte for byte, readers see the new
        // value, and a second call changes nothing.
        const int r = TLIBCFileSetSectionValue(kFile, "a", key.c_str(), value.c_str(), "%s=%s\n");
        if (pairsA.empty()) {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(ReadFile(kFile), before);
            continue;
        }
        ASSERT_EQ(r, 0);
        const std::string after = ReadFile(kFile);
        EXPECT_EQ(OtherLines(after, "a", key), OtherLines(before, "a", key));
        auto expect = pairsA;
        expect[key] = value;
        EXPECT_EQ(SectionPairs("a"), expect);
        EXPECT_EQ(SectionPairs("b"), pairsB);
        ASSERT_EQ(TLIBCFileSetSectionValue(kFile, "a", key.c_str(), value.c_str(), "%s=%s\n"), 0);
        EXPECT_EQ(ReadFile(kFile), after);
        changed += after != before;

        // A whole section written back from what readers see of it reads back the same.
        Hash h;
        ASSERT_GT(TLIBCFileGetSection(kFile, "a", h.addr()), 0);
        ASSERT_EQ(TLIBCFileSetSection(kFile, "a", nullptr, h.get(), nullptr), 1);
        EXPECT_EQ(SectionPairs("a"), expect);
        EXPECT_EQ(SectionPairs("b"), pairsB);
    }
    EXPECT_GT(changed, 50);
}

TEST(SectionWrite, KeysThatLookLikeHeadersOrCommentsReadBackAfterASectionRewrite)
{
    // Read from lines that begin with blanks, such keys must not start a written line; a
    // key read from quotes keeps its own blanks.
    WriteFile(kFile, "[s]\n #k=1\n\t[=2\n# c=3\nz=4\n\" y \"=5\n");
    const auto pairs = SectionPairs("s");
    ASSERT_EQ(pairs.size(), 5u);
    ASSERT_EQ(pairs.count(" y "), 1u);
    std::string first;
    for (int call = 0; call < 3; ++call) {
        Hash h;
        ASSERT_EQ(TLIBCFileGetSection(kFile, "s", h.addr()), 5);
        ASSERT_EQ(TLIBCFileSetSection(kFile, "s", nullptr, h.get(), nullptr), 1);
        EXPECT_EQ(SectionPairs("s"), pairs);
        if (call == 0)
            first = ReadFile(kFile);
        EXPECT_EQ(ReadFile(kFile), first);  // no line added by later rewrites
    }
    EXPECT_EQ(first.find("\n#k"), std::string::npos) << first;
    EXPECT_EQ(first.find("\n[="), std::string::npos) << first;
}

TEST(SectionWrite, ACommentReadAsAPairNeverWinsOverThePairWrittenForItsKey)
{
    // "#a=1" reads as the pair "#a"; the later " #a=2" overrides it. Written back, the pair
    // must not end up before the comment, which would then win.
    const struct {
        const char *file, *section;
    } cases[] = {
        {"[s]\n#a=1\n #a=2\nb=3\n", "s"},
        {"[s]\nb=3\n#a=1\n #a=2\n[t]\n#a=9\n", "s"},
        {"[s]\n; b = old\nb=3\n", "s"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile(kFile, c.file);
        const auto pairs = SectionPairs(c.section);
        const auto other = SectionPairs("t");
        for (int call = 0; call < 2; ++call) {
            Hash h;
            ASSERT_GT(TLIBCFileGetSection(kFile, c.section, h.addr()), 0);
            ASSERT_EQ(TLIBCFileSetSection(kFile, c.section, nullptr, h.get(), nullptr), 1);
            EXPECT_EQ(SectionPairs(c.section), pairs) << ReadFile(kFile);
            EXPECT_EQ(SectionPairs("t"), other);
        }
    }
    // A comment that is no pair of the new body stays where it stood.
    WriteFile(kFile, "[s]\n# note=kept\nb=3\n");
    Hash h;
    h.Set("b", "4");
    ASSERT_EQ(TLIBCFileSetSection(kFile, "s", nullptr, h.get(), nullptr), 1);
    EXPECT_NE(ReadFile(kFile).find("# note=kept\n"), std::string::npos) << ReadFile(kFile);
}
