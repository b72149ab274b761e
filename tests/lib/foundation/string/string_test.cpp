/*
 * Pins down the C string helpers: trimming, splitting, replacing, lowering, decoding, formatting
 * and growing buffers. Most tests walk a table of inputs and compare the return value, the text
 * and, on failure, the error code, which is cleared beforehand so that an old one cannot pass.
 * Several also check what a refused call leaves behind, since callers rely on untouched buffers or
 * on knowing who still owns the memory. The growth tests fix exact allocation sizes, so a changed
 * growth step shows up here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/str.h"
#include "tarv_test.h"

// Out-of-memory paths are reached with sizes no allocator grants; under the address
// sanitizer such a request must fail rather than stop the program.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

// Copies the texts out, so the result stays valid after the list is reset or freed.
std::vector<std::string> Items(TLIBSZLIST *list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->nItem; ++i) {
        out.emplace_back(TLIBCSzListGet(list, i));
    }
    return out;
}

using Strings = std::vector<std::string>;

}  // namespace

// The order matters: in the first case the tab and the carriage return go first, which brings the
// quotes to the ends, and then the pair goes, leaving "a b" with a returned length of 3.
TEST(StrTrimSpace, TrimsWhiteSpaceThenOnePairOfQuotes)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"\t\"a b\"\r", "a b"},
        {"\"", "\""},             // a lone quote is not a pair
        {"\"\"", ""},
        {" \t\r\n ", ""},
        {"\" a \"", " a "},       // no second trim inside the quotes
        {"\"\"x\"\"", "\"x\""},   // only one pair goes
        {"a\"", "a\""},
        {"\va\f", "\va\f"},       // VT and FF are not white space here
        {"plain", "plain"},
    };
    for (const auto &c : cases) {
        // A writable copy, because a null out makes the function edit its input in place.
        std::string buf = c.in;
        EXPECT_EQ(TLIBCStrTrimSpace(buf.data(), nullptr), static_cast<int>(strlen(c.out))) << c.in;
        EXPECT_STREQ(buf.c_str(), c.out) << c.in;
    }
}

TEST(StrTrimSpace, WritesIntoOutOrRefusesAnOverlappingOne)
{
    char str[] = "  \"key\"  ";
    char out[16];
    EXPECT_EQ(TLIBCStrTrimSpace(str, out), 3);
    EXPECT_STREQ(out, "key");
    EXPECT_STREQ(str, "  \"key\"  ");  // left alone

    // The very same pointer is accepted as out and means in place.
    EXPECT_EQ(TLIBCStrTrimSpace(str, str), 3);
    EXPECT_STREQ(str, "key");

    char again[] = "  x  ";
    TLIBCErrSetCode(0);
    // An out that starts inside the input is refused before anything is written.
    EXPECT_EQ(TLIBCStrTrimSpace(again, again + 1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_STREQ(again, "  x  ");
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCStrTrimSpace(nullptr, out), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// For ";a b\t;c" with the delimiters "; \t", Sep ends a field at each delimiter, giving "", "a",
// "b", "", "c" and a count of 5. Tok drops the two empty ones and returns 3. The empty string is
// one empty field to Sep and none to Tok.
TEST(StrSplit, SepKeepsEmptyFieldsAndTokSkipsThem)
{
    struct Case {
        const char *str;
        const char *delims;
        Strings sep;
        Strings tok;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}, {"a", "b"}},
        {",a,", ",", {"", "a", ""}, {"a"}},
        {";a b\t;c", "; \t", {"", "a", "b", "", "c"}, {"a", "b", "c"}},
        {"", ",", {""}, {}},
        {",,,", ",", {"", "", "", ""}, {}},
        {"whole", ",", {"whole"}, {"whole"}},
    };
    for (const auto &c : cases) {
        TLIBSZLIST *list = TLIBCSzListAlloc(0);
        ASSERT_NE(list, nullptr);
        TLIBCSzListPush(&list, "kept");  // fields are appended to what the list holds
        // The count covers only the fields added by this call, not the "kept" entry.
        EXPECT_EQ(TLIBCStrSep(c.str, c.delims, &list), static_cast<int>(c.sep.size())) << c.str;
        Strings want = {"kept"};
        want.insert(want.end(), c.sep.begin(), c.sep.end());
        EXPECT_EQ(Items(list), want) << c.str;

        // Empties the list but keeps it usable, so the Tok result is compared without "kept".
        TLIBCSzListReset(list);
        EXPECT_EQ(TLIBCStrTok(c.str, c.delims, &list), static_cast<int>(c.tok.size())) << c.str;
        EXPECT_EQ(Items(list), c.tok) << c.str;
        TLIBCSzListFree(list);
    }
}

TEST(StrSplit, ArgumentFailures)
{
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    TLIBSZLIST *none = nullptr;
    for (auto fn : {TLIBCStrSep, TLIBCStrTok}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(fn(nullptr, ",", &list), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(fn("a", nullptr, &list), -1);
        EXPECT_EQ(fn("a", ",", nullptr), -1);
        TLIBCErrSetCode(0);
        // A pointer to a null list is refused as well; the splitters do not create the list
        // themselves.
        EXPECT_EQ(fn("a", ",", &none), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    // None of the refused calls may have added a field.
    EXPECT_EQ(list->nItem, 0);
    TLIBCSzListFree(list);
}

// In "::a::bc:" the leading and doubled colons are skipped and the last one yields no empty field.
// The end is marked by a null cursor, and calling again with it returns null once more, so a loop
// may safely run one call too far.
TEST(StrTokR, WalksNonEmptyFieldsAndEndsWithNull)
{
    char text[] = "::a::bc:";
    char *cursor = text;
    EXPECT_STREQ(TLIBCStrTokR(&cursor, ":"), "a");
    EXPECT_STREQ(TLIBCStrTokR(&cursor, ":"), "bc");
    EXPECT_EQ(TLIBCStrTokR(&cursor, ":"), nullptr);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(TLIBCStrTokR(&cursor, ":"), nullptr);
    EXPECT_EQ(TLIBCStrTokR(nullptr, ":"), nullptr);
    char *c2 = text;
    EXPECT_EQ(TLIBCStrTokR(&c2, nullptr), nullptr);
}

// " name = \"a b\" \n" is cut at the equals sign, and each half then loses its white space and one
// pair of quotes. A value may be empty or hold further equals signs, but a key that trims to
// nothing is an error.
TEST(StrSepPair, SplitsAtTheFirstEqualsAndTrimsBothSides)
{
    struct Case {
        const char *line;
        int ret;
        Strings items;
    } cases[] = {
        {" name = \"a b\" \n", 0, {"name", "a b"}},
        {"k=", 0, {"k", ""}},
        {"a=b=c", 0, {"a", "b=c"}},
        {"\"q\"=1", 0, {"q", "1"}},
        {"=x", -1, {}},
        {" \t=x", -1, {}},
        {"\"\"=x", -1, {}},  // the key trims to nothing
        {"no pair", -1, {}},
    };
    for (const auto &c : cases) {
        TLIBSZLIST *list = TLIBCSzListAlloc(0);
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCStrSepPair(c.line, &list), c.ret) << c.line;
        // On failure the expected list is empty, so a lone key or value must not be left in it.
        EXPECT_EQ(Items(list), c.items) << c.line;
        if (c.ret < 0) {
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER) << c.line;
        }
        TLIBCSzListFree(list);
    }
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCStrSepPair("a=b", nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// Only the first match is replaced and the inserted text is not searched again: "c" to "cde" in
// "abc" gives "abcde". The rows cover results that shrink, grow and become empty.
TEST(StrReplace, ReplacesTheFirstOccurrenceInPlaceOrIntoDst)
{
    struct Case {
        const char *str;
        const char *old;
        const char *rep;
        const char *want;
    } cases[] = {
        {"/volume1/share/volume1", "volume1", "volumeUSB1", "/volumeUSB1/share/volume1"},
        {"/volumeUSB1/x", "USB", "", "/volume1/x"},
        {"abc", "abc", "", ""},
        {"abc", "c", "cde", "abcde"},
        {"abc", "a", "xyz", "xyzbc"},
    };
    for (const auto &c : cases) {
        // In place, in a buffer of exactly the size needed.
        const int need = static_cast<int>(strlen(c.want)) + 1;
        // The size passed is what the result needs, not what the source takes. "/volumeUSB1/x"
        // fills 14 bytes but its result only 11, so the buffer must hold the larger while the call
        // is told 11.
        std::vector<char> buf(std::max<size_t>(need, strlen(c.str) + 1), '#');
        memcpy(buf.data(), c.str, strlen(c.str) + 1);
        EXPECT_EQ(TLIBCStrReplace(buf.data(), c.old, c.rep, nullptr, need), 1) << c.str;
        EXPECT_STREQ(buf.data(), c.want) << c.str;

        std::string src = c.str;
        std::vector<char> dst(need);
        EXPECT_EQ(TLIBCStrReplace(src.data(), c.old, c.rep, dst.data(), need), 1) << c.str;
        EXPECT_STREQ(dst.data(), c.want) << c.str;
        // With a separate destination the source stays as it was.
        EXPECT_EQ(src, c.str);
    }
}

TEST(StrReplace, ChecksTheRoomFirstAndReportsAMiss)
{
    char str[32] = "share/old/path";
    // 16 characters and the terminator make 17, so the first call below, given 16, is one byte
    // short.
    const int need = static_cast<int>(strlen("share/newer/path")) + 1;
    char dst[32];
    memset(dst, '#', sizeof dst);

    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCStrReplace(str, "old", "newer", dst, need - 1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    // Even when old does not occur, a buffer one byte short is refused.
    TLIBCErrSetCode(0);
    // The source has 14 characters; less 6 for the old text and plus 11 for the new that makes 19,
    // and the terminator would need a 20th byte.
    EXPECT_EQ(TLIBCStrReplace(str, "absent", "longer-text", dst, 14 - 6 + 11), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    EXPECT_EQ(dst[0], '#');

    // A miss returns 0 and does not even copy the source, so a caller cannot take dst as filled
    // without checking for 1.
    EXPECT_EQ(TLIBCStrReplace(str, "absent", "x", dst, sizeof dst), 0);
    EXPECT_EQ(dst[0], '#');  // nothing written
    EXPECT_STREQ(str, "share/old/path");

    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCStrReplace(str, nullptr, "x", nullptr, sizeof str), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    EXPECT_EQ(TLIBCStrDelete(str, "/old", nullptr, sizeof str), 1);
    EXPECT_STREQ(str, "share/path");
}

TEST(StrCaseLower, LowersAsciiLettersOnly)
{
    char text[] = "Ab-Z\xc3\x84!";  // "Ä" stays as it is
    char dst[16];
    // The return value is the buffer that was written: dst here, and the text itself when dst is
    // null.
    EXPECT_EQ(TLIBCStrCaseLower(text, 0, dst, sizeof dst), dst);
    EXPECT_STREQ(dst, "ab-z\xc3\x84!");
    EXPECT_STREQ(text, "Ab-Z\xc3\x84!");
    EXPECT_EQ(TLIBCStrCaseLower(text, 0, nullptr, 0), text);
    EXPECT_STREQ(text, "ab-z\xc3\x84!");

    TLIBCErrSetCode(0);
    // The length is 7 bytes, as the two-byte letter counts twice; a size of 7 leaves no room for
    // the terminator.
    EXPECT_EQ(TLIBCStrCaseLower(text, 0, dst, static_cast<int>(strlen(text))), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCStrCaseLower(nullptr, 0, dst, sizeof dst), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// A semicolon opens an escape: ";," becomes a colon and ";;" a semicolon. Any other pair, or a
// semicolon at the very end, stops the decoding, and the text so far is returned as a success:
// "a;xb" gives "a" and 1.
TEST(StrDecodeColon, DecodesEscapesAndStopsAtABrokenOne)
{
    struct Case {
        const char *src;
        const char *want;
    } cases[] = {
        {"a;,b;;c", "a:b;c"},
        {"a;xb", "a"},
        {"abc;", "abc"},
        {";;;,", ";:"},
        {"", ""},
    };
    for (const auto &c : cases) {
        char dst[16];
        EXPECT_EQ(TLIBCStrDecodeColon(c.src, dst, static_cast<int>(strlen(c.src)) + 1),
                  static_cast<int>(strlen(c.want)))
            << c.src;
        EXPECT_STREQ(dst, c.want) << c.src;
    }
    char same[] = "a;,b";
    char dst[4];
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCStrDecodeColon(same, same, sizeof same), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    TLIBCErrSetCode(0);
    // The room is judged by the source, 4 characters and a terminator, although the decoded "a:b"
    // would fit in these 4 bytes.
    EXPECT_EQ(TLIBCStrDecodeColon(same, dst, sizeof dst), -1);  // needs 5
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
}

TEST(StrGetSet, FormatsLongTextsWholeOverSeveralArguments)
{
    const std::string a(151, 'a');
    const std::string b(140, 'b');
    const std::string want = a + "-42-" + b + "-z:" + std::to_string(-7L);
    // 151 + 4 + 140 + 3 + 2 characters. This is longer than the 256 bytes of a first buffer, so
    // the text has to be formatted across a growth with all arguments read correctly.
    ASSERT_EQ(want.size(), 300u);

    char *s = TLIBCStrGet("%s-%d-%s-%c:%ld", a.c_str(), 42, b.c_str(), 'z', -7L);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, want);
    TLIBCStrFree(s);

    int cb = 0;
    int len = 0;
    // A null buffer with a size of 0 asks for a new one; cb then carries its size from call to
    // call.
    char *buf = TLIBCStrSet(nullptr, &cb, &len, "%s", "short");
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(cb, 256);
    EXPECT_EQ(len, 5);
    EXPECT_STREQ(buf, "short");

    // Growing may move the block, so the returned pointer replaces the old one. The new size is
    // exactly the 300 characters and a terminator.
    buf = TLIBCStrSet(buf, &cb, &len, "%s-%d-%s-%c:%ld", a.c_str(), 42, b.c_str(), 'z', -7L);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(cb, 301);
    EXPECT_EQ(len, 300);
    EXPECT_EQ(buf, want);

    // The length output is optional.
    buf = TLIBCStrSet(buf, &cb, nullptr, "%d", 5);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(cb, 301);  // an existing buffer that is large enough is reused
    EXPECT_STREQ(buf, "5");
    TLIBCStrFree(buf);
    TLIBCStrFree(nullptr);
}

TEST(StrGetSet, Failures)
{
    tarvtest::SyslogClear();
    TLIBCErrSetCode(0);
    const char *noFormat = nullptr;
    EXPECT_EQ(TLIBCStrGet(noFormat), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    // The logged text is matched letter by letter, so it and this string have to change together.
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != format)=[0]"));

    // A buffer of no size cannot be formatted into.
    char *buf = static_cast<char *>(malloc(8));
    int zero = 0;
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCStrSet(buf, &zero, nullptr, "%s", "x"), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (0 != *pcbAlloc)=[0]"));
    // A refused argument leaves the buffer with the caller, unlike the formatting failure below,
    // which releases it.
    free(buf);

    // A wide character the C locale cannot write makes the formatting fail; the buffer
    // is released (the sanitizer build reports a leak otherwise).
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCStrGet("%ls", L"\u00e9"), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_FORMAT);
    int cb = 0;
    char *own = TLIBCStrSet(nullptr, &cb, nullptr, "%s", "first");
    ASSERT_NE(own, nullptr);
    TLIBCErrSetCode(0);
    own = TLIBCStrSet(own, &cb, nullptr, "%ls", L"\u00e9");
    EXPECT_EQ(own, nullptr);
    // The size drops to 0 along with the null pointer, so the pair can start a new buffer.
    EXPECT_EQ(cb, 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_FORMAT);
}

// Buffer and size travel as a pair, starting as null and 0. A text that does not fit makes the
// buffer grow by 1,024 bytes, or to the size needed if that is more.
TEST(StrCat, AllocatesGrowsAndAppends)
{
    char *buf = nullptr;
    int cb = 0;
    EXPECT_EQ(TLIBCStrCat(&buf, &cb, nullptr), 0);
    EXPECT_EQ(TLIBCStrCat(&buf, &cb, ""), 0);
    // Null or empty text succeeds without allocating, so the buffer may still be null after a
    // return of 0.
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(cb, 0);

    const std::string big(2000, 'x');
    ASSERT_EQ(TLIBCStrCat(&buf, &cb, big.c_str()), 0);
    // 2,000 characters and a terminator exceed a 1,024-byte step, so the size is exactly what is
    // needed.
    EXPECT_EQ(cb, 2001);
    EXPECT_EQ(buf, big);
    ASSERT_EQ(TLIBCStrCat(&buf, &cb, "y"), 0);
    EXPECT_EQ(cb, 2001 + 1024);
    EXPECT_EQ(buf, big + "y");
    TLIBCStrFree(buf);

    // A small first text gets the 1,024-byte buffer; a text that exactly fills the rest
    // does not grow it, one byte more does.
    buf = nullptr;
    cb = 0;
    ASSERT_EQ(TLIBCStrCat(&buf, &cb, "a"), 0);
    EXPECT_EQ(cb, 1024);
    // 1 + 1022 characters and the terminator make exactly 1,024.
    const std::string rest(1022, 'b');
    ASSERT_EQ(TLIBCStrCat(&buf, &cb, rest.c_str()), 0);
    EXPECT_EQ(cb, 1024);
    ASSERT_EQ(TLIBCStrCat(&buf, &cb, "c"), 0);
    EXPECT_EQ(cb, 2048);
    EXPECT_EQ(buf, "a" + rest + "c");
    TLIBCStrFree(buf);

    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCStrCat(nullptr, &cb, "x"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TLIBCStrCat(&buf, nullptr, "x"), -1);
}

TEST(Realloc, ReallocfFreesOnFailureAndOnSizeZero)
{
    void *p = TLIBCReallocf(nullptr, 16);
    ASSERT_NE(p, nullptr);
    memset(p, 1, 16);
    p = TLIBCReallocf(p, 64);
    ASSERT_NE(p, nullptr);
    // The last byte of the old block must survive the growth.
    EXPECT_EQ(static_cast<unsigned char *>(p)[15], 1);
    EXPECT_EQ(TLIBCReallocf(p, 0), nullptr);  // freed: the sanitizer would see a leak
    void *q = TLIBCReallocf(nullptr, 8);
    // Plain realloc would leave q allocated on failure; here the caller must not free it again.
    EXPECT_EQ(TLIBCReallocf(q, SIZE_MAX / 2), nullptr);  // q freed as well
}

TEST(Realloc, CheckAndReallocGrowsOnlyWhenNeeded)
{
    void *buf = nullptr;
    size_t cb = 0;
    ASSERT_EQ(TLIBCCheckAndRealloc(&buf, &cb, 16), 0);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(cb, 16u);
    // Fresh memory comes zeroed.
    EXPECT_EQ(std::string(static_cast<char *>(buf), 16), std::string(16, '\0'));

    memcpy(buf, "keep", 5);
    void *before = buf;
    // A request for 10 bytes fits in the 16, so neither the pointer nor the recorded size may
    // change.
    ASSERT_EQ(TLIBCCheckAndRealloc(&buf, &cb, 10), 0);
    EXPECT_EQ(buf, before);
    EXPECT_EQ(cb, 16u);
    ASSERT_EQ(TLIBCCheckAndRealloc(&buf, &cb, 4096), 0);
    EXPECT_EQ(cb, 4096u);
    EXPECT_STREQ(static_cast<char *>(buf), "keep");

    tarvtest::SyslogClear();
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCCheckAndRealloc(&buf, &cb, SIZE_MAX / 2), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(buf, nullptr);  // the old block is gone with it
    EXPECT_TRUE(tarvtest::SyslogContains("NULL != *ppData, cbNeed=["));
    // 12 is ENOMEM on Linux; the message also gives the size held before the failed request.
    EXPECT_TRUE(tarvtest::SyslogContains("] > *pcbAlloc=[4096]. errno=12/"));

    struct Case {
        bool withBuf;
        size_t *pcb;
        size_t cbStart;
        size_t need;
    } bad[] = {
        {false, nullptr, 0, 8},
        {false, &cb, 0, 0},
        {true, &cb, 0, 8},  // a buffer of no recorded size
    };
    char stack[8];
    for (const auto &c : bad) {
        // The array lies on the stack, so the call must refuse it before any reallocation, which
        // would be undefined on such memory.
        void *b = c.withBuf ? stack : nullptr;
        // Two rows point at cb itself, which the calls above have changed, so it is set anew each
        // time.
        cb = c.cbStart;
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCCheckAndRealloc(&b, c.pcb, c.need), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
}
