/*
 * Builds binary ring logs byte by byte and checks the text lines that the converter makes of them.
 * Body and Record encode one log entry, OldLog places entries at chosen offsets behind a header,
 * and Line gives the text expected for the default strings. Some tests hand a bare body to
 * UpdateLogRecordConvert through a memory stream; the others write whole files below /var/log and
 * run UpdateLogConvert. The fixture sets the time zone, the event texts and an empty log folder
 * before each test, and the expected lines depend on all three.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "tarv_test.h"
#include "updater/config_steps.h"

namespace {

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::RemoveAll;
using tarvtest::SyslogClear;
using tarvtest::SyslogContains;
using tarvtest::SyslogMessages;
using tarvtest::WriteFile;

// The three codes match the events file that SetUp writes: the first has a text with one argument,
// the second has no entry, and the third has an entry with nothing after the equals sign.
constexpr unsigned kDiskFailed = 0x11100001;
constexpr unsigned kNoText = 0x11100002;
constexpr unsigned kEmptyText = 0x11100003;

// The order counts: AllLogsInOrderAndRepeatable compares the n-th conversion message with the n-th
// name here.
const char *const kLogs[] = {"tarvsys", "tarvconn", "tarvbackup", "tarvcopy", "tarvnetbkp", "tarvcwt"};

// Appends the low bytes of v, lowest first: 0x1234 with size 2 gives 34 12. Higher bytes are
// dropped, so a value must fit its field.
void Le(std::string &out, uint32_t v, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A record whose defaults give exactly the line that Line("err", "1970/01/01 00:00:00") returns.
// s[1] is shown as the user and s[2] replaces @1 in the event text; s[0] is stored but not shown.
struct Rec {
    int level = 3;
    uint32_t time = 0;
    unsigned code = kDiskFailed;
    std::string s[6] = {"", "admin", "sda", "", "", ""};
};

// The body as the old releases wrote it.
std::string Body(const Rec &r)
{
    // The fixed part is 22 bytes: level 2, time 4, two string lengths of 2 each, code 4, then four
    // more lengths of 2. The six strings follow without terminators, so a reader can find them by
    // their lengths alone.
    std::string b;
    // A negative level keeps its low 16 bits: -3 is stored as FD FF.
    Le(b, static_cast<uint16_t>(r.level), 2);
    Le(b, r.time, 4);
    Le(b, r.s[0].size(), 2);
    Le(b, r.s[1].size(), 2);
    Le(b, r.code, 4);
    for (int i = 2; i < 6; ++i)
        Le(b, r.s[i].size(), 2);
    for (const auto &s : r.s)
        b += s;
    return b;
}

std::string Record(const Rec &r)
{
    std::string body = Body(r), out;
    // The length in front counts its own two bytes: a body of 22 bytes is stored with length 24.
    // The next record therefore starts at this one's offset plus its length.
    Le(out, body.size() + 2, 2);
    return out + body;
}

// An old log: header with start and end, then the given pieces at their offsets.
std::string OldLog(int32_t start, int32_t end, const std::map<size_t, std::string> &at, size_t size = 0)
{
    // Eight zero bytes, then start at offset 8 and end at offset 12, which makes the record area
    // begin at 16.
    std::string f(8, '\0');
    Le(f, static_cast<uint32_t>(start), 4);
    Le(f, static_cast<uint32_t>(end), 4);
    for (const auto &[off, bytes] : at) {
        // Gaps between the pieces are filled with zeros, which a walk reads as a zero length. The
        // size argument can only lengthen the file, never cut it.
        if (f.size() < off + bytes.size())
            f.resize(off + bytes.size(), '\0');
        f.replace(off, bytes.size(), bytes);
    }
    if (f.size() < size)
        f.resize(size, '\0');
    return f;
}

std::string Line(const char *word, const char *time, const char *user = "admin")
{
    return std::string(word) + "\t" + time + "\t" + user + ":\tdisk sda failed\n";
}

class LogConvert : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected times are in UTC; tzset makes the C library take up the changed variable in
        // this process.
        setenv("TZ", "UTC", 1);
        tzset();
        MakeDirs("/usr/tarv/tarvsdk/texts/enu");
        WriteFile("/usr/tarv/tarvsdk/texts/enu/events",
                  "[11100000]\n11100001=disk @1 failed\n11100003=\n");
        MakeDirs("/var/log");
        // Conversion appends to a text log that is already there, so leftovers of an earlier test
        // would show up in the next one's result.
        RemoveAll("/var/log/tarvlog");
        for (const char *name : kLogs)
            RemoveAll(std::string("/var/log/") + name + ".log");
        SyslogClear();
    }

    // Converts one body and returns what was written. The converter has to return 0 even for a
    // body that gives no line, so a skipped record shows only as an empty string.
    static std::string Convert(const std::string &body)
    {
        char *buf = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&buf, &size);
        EXPECT_EQ(UpdateLogRecordConvert(out, body.data(), body.size()), 0);
        // Closing the stream is what makes buf and size final; the buffer then belongs to the
        // caller, hence the free below.
        fclose(out);
        std::string s(buf, size);
        free(buf);
        return s;
    }

    static std::string Old(const char *name) { return std::string("/var/log/") + name + ".log"; }
    static std::string Text(const char *name) { return std::string("/var/log/tarvlog/") + name + ".log"; }
};

// Level 2 gives warning, 3 gives err, and 7 and -3 both give info. 0x80000000 is one second past
// the largest signed 32-bit time, so reading it as signed would give a date in 1901.
TEST_F(LogConvert, RecordLine)
{
    struct Case {
        const char *name;
        Rec rec;
        std::string line;
    } cases[] = {
        {"error", Rec{}, Line("err", "1970/01/01 00:00:00")},
        {"warning", Rec{2, 0}, Line("warning", "1970/01/01 00:00:00")},
        {"information", Rec{7, 0}, Line("info", "1970/01/01 00:00:00")},
        {"negative level", Rec{-3, 0}, Line("info", "1970/01/01 00:00:00")},
        {"time past 2038 as unsigned", Rec{3, 0x80000000u}, Line("err", "2038/01/19 03:14:08")},
        {"no text", Rec{3, 0, kNoText}, ""},
        {"empty text", Rec{3, 0, kEmptyText}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Convert(Body(c.rec)), c.line);
    }
}

// Whatever the user name and the event's arguments hold, a record is one line of three
// tabs: a line break or tab in them would forge a line or a field.
TEST_F(LogConvert, RecordStringsStayOnOneLine)
{
    auto rec = [](std::string user, std::string arg) {
        Rec r;
        r.s[1] = std::move(user);
        r.s[2] = std::move(arg);
        return r;
    };
    const std::string t = "err\t1970/01/01 00:00:00\t";
    // A tab, CR or LF becomes one space each, so CR LF leaves two; other control bytes and 0x7F
    // become a question mark. Bytes from 0x80 up pass unchanged, which keeps UTF-8 names whole.
    struct Case {
        const char *name;
        Rec rec;
        std::string line;
    } cases[] = {
        {"forged line in the user", rec("u\nerr\t", "sda"), t + "u err :\tdisk sda failed\n"},
        {"line break in an argument", rec("admin", "sda\r\ninfo\tx"), t + "admin:\tdisk sda  info x failed\n"},
        {"other control bytes", rec("a\x1b[2Jb\x7f", "\x01\x1f"), t + "a?[2Jb?:\tdisk ?? failed\n"},
        {"a zero byte still ends the string", rec(std::string("admin\0\nx", 8), "sda"),
         t + "admin:\tdisk sda failed\n"},
        {"bytes above ASCII stay", rec("\xc3\xa9t\xc3\xa9", "sda"), t + "\xc3\xa9t\xc3\xa9:\tdisk sda failed\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Convert(Body(c.rec)), c.line);
    }

    // The forged record in a real conversion: one line, the next record's line after it.
    const std::string forged = Record(rec("u\nerr\t", "sda")), next = Record(rec("admin", "\nsdb"));
    // The end offset is the first byte after the last record: 16 for the header plus the two
    // record sizes.
    const auto end = static_cast<int32_t>(16 + forged.size() + next.size());
    WriteFile(Old("tarvsys"), OldLog(16, end, {{16, forged}, {16 + forged.size(), next}}));
    ASSERT_EQ(UpdateLogConvert(), 0);
    EXPECT_EQ(ReadFile(Text("tarvsys")), t + "u err :\tdisk sda failed\n" + t + "admin:\tdisk  sdb failed\n");
}

TEST_F(LogConvert, RecordThatDoesNotFitGivesNoLine)
{
    const std::string good = Body(Rec{});
    EXPECT_EQ(Convert(good.substr(0, good.size() - 1)), "");  // last string runs past the body
    // One byte short of the 22-byte fixed part, so not even the lengths are complete.
    EXPECT_EQ(Convert(good.substr(0, 21)), "");
    Rec huge;
    huge.s[0] = "x";
    std::string b = Body(huge);
    // Offsets 6 and 7 hold the length of s[0], behind the level and the time.
    b[6] = '\xFF';  // string 1 claims 0xFFFF bytes
    b[7] = '\xFF';
    EXPECT_EQ(Convert(b), "");
    EXPECT_EQ(UpdateLogRecordConvert(nullptr, good.data(), good.size()), 0);
}

// A record's time equals its offset in the file, so the expected text tells which records were
// read and in what order: 100 reads as 00:01:40, 130 as 00:02:10.
TEST_F(LogConvert, RingWalk)
{
    // String 1 is skipped, not shown: it pads these records to 30 bytes.
    auto at = [](uint32_t t) {
        Rec r{3, t};
        r.s[0] = "a";
        r.s[1] = "ad";
        return Record(r);
    };
    auto line = [](const char *time) { return Line("err", time, "ad"); };
    const std::string r100 = at(100);
    // The offsets in the table rest on these sizes: records at 100 and 130 end at 160, and the
    // 24-byte one at 16 ends at 40. A changed layout stops here rather than in puzzling cases
    // below.
    ASSERT_EQ(r100.size(), 30u);
    Rec r16{3, 16};
    r16.s[1] = "";
    r16.s[2] = "";
    const std::string rec16 = Record(r16);
    ASSERT_EQ(rec16.size(), 24u);
    // An empty argument leaves the placeholder @1 in the text.
    const std::string line16 = "err\t1970/01/01 00:00:16\t:\tdisk @1 failed\n";
    // A length of 1 is less than the length field itself and cannot be a record. The explicit
    // count is needed because a plain literal would end at its zero byte.
    const std::string one("\x01\x00", 2);
    const std::string zero("\x00\x00", 2);

    // With start beyond end the log has wrapped: the walk goes from start to a zero length or the
    // end of the file, then from 16 up to end. With start 100 and end 40 that is 100, 130, then
    // 16. A length of 1 ends everything, while a zero length ends only the part it is in.
    struct Case {
        const char *name;
        std::string file;
        std::string text;
    } cases[] = {
        {"wrapped: to the end of the data, then from the start of the area",
         OldLog(100, 40, {{16, rec16}, {40, at(40)}, {100, r100}, {130, at(130)}, {160, zero}}),
         line("1970/01/01 00:01:40") + line("1970/01/01 00:02:10") + line16},
        {"wrapped, data running to the end of the file",
         OldLog(100, 40, {{16, rec16}, {100, r100}, {130, at(130)}}),
         line("1970/01/01 00:01:40") + line("1970/01/01 00:02:10") + line16},
        {"wrapped, length 1 ends the whole walk",
         OldLog(100, 40, {{16, rec16}, {100, r100}, {130, one}}), line("1970/01/01 00:01:40")},
        {"wrapped, end at the area's start", OldLog(100, 16, {{16, rec16}, {100, r100}, {130, zero}}),
         line("1970/01/01 00:01:40")},
        {"wrapped, zero length in the second part",
         OldLog(100, 80, {{16, rec16}, {40, zero}, {100, r100}, {130, zero}}),
         line("1970/01/01 00:01:40") + line16},
        {"straight, up to end only", OldLog(16, 40, {{16, rec16}, {40, at(40)}}), line16},
        {"straight, zero length before end", OldLog(16, 100, {{16, rec16}, {40, zero}, {42, at(42)}}, 100),
         line16},
        {"straight, length 1 before end", OldLog(16, 100, {{16, rec16}, {40, one}, {42, at(42)}}, 100), line16},
        {"start in the header", OldLog(4, 40, {{16, rec16}}), ""},
        {"negative start", OldLog(-20, 40, {{16, rec16}}), ""},
        // A cut file or a damaged end: the readable records from start still count.
        {"end past the file", OldLog(16, 4000, {{16, rec16}}), line16},
        {"end past the file, cut inside a record", OldLog(16, 4000, {{16, rec16}, {40, at(40).substr(0, 20)}}),
         line16},
        {"end in the header", OldLog(40, 8, {{16, rec16}, {40, at(40)}}), line("1970/01/01 00:00:40")},
        {"negative end", OldLog(16, -5, {{16, rec16}, {40, zero}}), line16},
        {"header cut short", std::string(10, '\0'), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RemoveAll("/var/log/tarvlog");
        WriteFile(Old("tarvsys"), c.file);
        ASSERT_EQ(UpdateLogConvert(), 0);
        EXPECT_EQ(ReadFile(Text("tarvsys")), c.text);
        // The old file goes in each of these cases, even where its header gives nothing to read.
        EXPECT_FALSE(Exists(Old("tarvsys")));
    }
}

TEST_F(LogConvert, AllLogsInOrderAndRepeatable)
{
    // Start equal to end is an empty log; it still yields an empty text log.
    for (const char *name : kLogs)
        WriteFile(Old(name), OldLog(16, 16, {}));
    WriteFile(Old("tarvcopy"), OldLog(16, 40, {{16, Record(Rec{3, 16})}}));
    // The folder exists with a mode of its own, which the conversion must leave alone.
    MakeDirs("/var/log/tarvlog", 0700);
    WriteFile(Text("tarvcopy"), "kept line\n");

    ASSERT_EQ(UpdateLogConvert(), 0);
    std::vector<std::string> converts;
    for (const auto &m : SyslogMessages())
        if (m.find("Log Convert ") != std::string::npos)
            converts.push_back(m.substr(m.find("Log Convert ")));
    ASSERT_EQ(converts.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(kLogs[i]);
        EXPECT_EQ(converts[i], "Log Convert " + Old(kLogs[i]) + " to " + Text(kLogs[i]));
        EXPECT_FALSE(Exists(Old(kLogs[i])));
        EXPECT_TRUE(Exists(Text(kLogs[i])));
    }
    EXPECT_EQ(ReadFile(Text("tarvsys")), "");
    const std::string copy = "kept line\n" + Line("err", "1970/01/01 00:00:16");
    EXPECT_EQ(ReadFile(Text("tarvcopy")), copy);
    struct stat st{};
    ASSERT_EQ(stat("/var/log/tarvlog", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // With the old files gone the second run has no input, so it neither logs a conversion nor
    // appends the same records again.
    SyslogClear();
    ASSERT_EQ(UpdateLogConvert(), 0);
    EXPECT_EQ(ReadFile(Text("tarvcopy")), copy);
    EXPECT_EQ(ReadFile(Text("tarvsys")), "");
    EXPECT_FALSE(SyslogContains("Log Convert"));
}

// An absent log is normal: it is passed over without a message and without an empty text log.
TEST_F(LogConvert, MissingOldFileMakesNothing)
{
    WriteFile(Old("tarvconn"), OldLog(16, 16, {}));
    ASSERT_EQ(UpdateLogConvert(), 0);
    EXPECT_TRUE(Exists(Text("tarvconn")));
    EXPECT_FALSE(Exists(Text("tarvsys")));
    EXPECT_FALSE(SyslogContains(Old("tarvsys")));
    EXPECT_FALSE(SyslogContains(Text("tarvsys")));
}

// Without the folder no log can be written, so the step fails as a whole and the old records must
// stay for a later run.
TEST_F(LogConvert, TextDirectoryThatIsAFileFails)
{
    WriteFile("/var/log/tarvlog", "not a directory\n");
    const std::string old = OldLog(16, 40, {{16, Record(Rec{3, 16})}});
    WriteFile(Old("tarvsys"), old);
    EXPECT_EQ(UpdateLogConvert(), -1);
    EXPECT_EQ(ReadFile(Old("tarvsys")), old);
    EXPECT_EQ(ReadFile("/var/log/tarvlog"), "not a directory\n");
}

TEST_F(LogConvert, UnwritableTextLogKeepsItsOldFile)
{
    const std::string old = OldLog(16, 40, {{16, Record(Rec{3, 16})}});
    WriteFile(Old("tarvsys"), old);
    WriteFile(Old("tarvconn"), old);
    WriteFile(Old("tarvcwt"), old);
    // A folder in the place of the text log makes opening it fail with errno 21, EISDIR. tarvsys
    // comes before tarvconn in the order of conversion and tarvcwt after it, so the test shows
    // that one failure does not stop the rest and that the step still returns 0.
    MakeDirs(Text("tarvconn"));
    ASSERT_EQ(UpdateLogConvert(), 0);
    EXPECT_EQ(ReadFile(Old("tarvconn")), old);
    EXPECT_TRUE(SyslogContains("output log file open failed [21]"));
    for (const char *name : {"tarvsys", "tarvcwt"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Exists(Old(name)));
        EXPECT_EQ(ReadFile(Text(name)), Line("err", "1970/01/01 00:00:16"));
    }
}

}  // namespace
