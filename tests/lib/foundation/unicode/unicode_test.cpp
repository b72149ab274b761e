/*
 * Checks the library's text functions: caseless comparison, upper-casing in UTF-8 and UTF-16, code
 * point counting and the choice of collator. The tests mostly walk tables of inputs with exact
 * expected results. A failing call is judged by its return value and by the library's error code,
 * which is set to zero just before the call so that a code left by an earlier one cannot pass for
 * the right one. Expected orders hold for the root collation, and the last test checks that the
 * process's collator is the root one.
 */
#include <gtest/gtest.h>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tarv/error.h"
#include "tarv/unicode.h"

namespace {

// The expected value is the exact result, -1, 0 or 1, and not merely its sign, because -2 is kept
// for failures.
struct CmpCase {
    const char *a;
    const char *b;
    int expected;
};

TEST(UnicodeCaseCmp, OrdersUpperCasedFormsByRootCollation)
{
    // The first pair is equal because "ß" becomes "SS" when upper-cased. A byte comparison would
    // put "B" (0x42) before "a" (0x61), so the "a" and "B" rows fail if the collator is bypassed.
    const CmpCase cases[] = {
        {"straße", "STRASSE", 0},     // upper-casing, not folding
        {"é", "É", 0},                // accented letters in different case
        {"Ünïcödé", "üNÏCÖDÉ", 0},
        {"σοφία", "ΣΟΦΊΑ", 0},
        {"привет", "ПРИВЕТ", 0},
        {"admin", "ADMIN", 0},
        {"", "", 0},
        {"a", "B", -1},               // case must not put "B" before "a"
        {"B", "a", 1},
        {"", "a", -1},
        {"share1", "Share2", -1},
        {"e", "é", -1},               // accents still count
        {"日本", "日本", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TLIBCUnicodeUTF8StrCaseCmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(UnicodeCaseCmp, FailuresGiveMinusTwoWithTheirCode)
{
    // Failure is -2 because -1 already means "less"; a caller that tests only for a negative
    // result would take bad input for an ordering. The byte 0xff cannot occur in UTF-8, and 0xc3
    // opens a two-byte sequence that ends here after one.
    struct {
        const char *a;
        const char *b;
        int code;
    } cases[] = {
        {nullptr, "a", TLIB_ERR_BAD_PARAMETER},
        {"a", nullptr, TLIB_ERR_BAD_PARAMETER},
        {"\xff", "a", TLIB_ERR_SYSTEM},
        {"a", "abc\xc3", TLIB_ERR_SYSTEM},  // cut multi-byte sequence
        {"\xc0\xaf", "/", TLIB_ERR_SYSTEM}, // overlong form of "/"
    };
    for (const auto &c : cases) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCUnicodeUTF8StrCaseCmp(c.a, c.b), -2);
        EXPECT_EQ(TLIBCErrGet(), c.code);
    }
}

TEST(UnicodeUpper, UpperCasesIntoALargeEnoughBuffer)
{
    struct {
        const char *src;
        const char *upper;
    } cases[] = {
        {"abc", "ABC"},
        {"straße", "STRASSE"},
        {"éa€", "ÉA€"},
        {"ǰ", "J\xcc\x8c"},      // J + combining caron: one byte longer than the source
        {"ŉ", "\xca\xbcN"},      // modifier apostrophe + N
        {"ﬁle", "FILE"},         // ligature expands
        {"Already UPPER 123", "ALREADY UPPER 123"},
    };
    for (const auto &c : cases) {
        char buf[64];
        // The filler has no NUL in it, so a result left unterminated would show in the string
        // comparison.
        memset(buf, 'x', sizeof buf);
        int len = TLIBCUnicodeUTF8StrUpper(c.src, buf, sizeof buf);
        // The length counts bytes without the NUL: "éa€" gives 2 + 1 + 3 = 6.
        EXPECT_EQ(len, static_cast<int>(strlen(c.upper))) << c.src;
        EXPECT_STREQ(buf, c.upper) << c.src;
        // The length query alone gives the same figure.
        EXPECT_EQ(TLIBCUnicodeUTF8StrUpper(c.src, nullptr, 0), len) << c.src;
    }
}

TEST(UnicodeUpper, TooSmallBufferIsLeftEmptyAndTheNeededLengthReturned)
{
    // Both letters take two bytes and their upper case three, so a buffer of the source's size has
    // 3 bytes where 4 are needed.
    for (const char *src : {"ǰ", "ŉ"}) {
        // A buffer of the source's own size does not hold the longer upper case.
        const int own = static_cast<int>(strlen(src)) + 1;
        char buf[8];
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(TLIBCUnicodeUTF8StrUpper(src, buf, own), 3) << src;
        // No partial text is left behind. A caller sees the shortage by comparing: a returned
        // length equal to or above the buffer size means the text did not fit, as 3 does for 3
        // bytes but not for 4.
        EXPECT_EQ(buf[0], '\0') << src;

        // Exactly the needed length plus its NUL is enough.
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(TLIBCUnicodeUTF8StrUpper(src, buf, 4), 3) << src;
        EXPECT_EQ(strlen(buf), 3u) << src;
    }
    char one[1] = {'x'};
    EXPECT_EQ(TLIBCUnicodeUTF8StrUpper("a", one, 1), 1);
    EXPECT_EQ(one[0], '\0');
}

TEST(UnicodeUpper, EmptyTextAndBadArguments)
{
    // The old contents make sure that an empty result is really written as a NUL.
    char buf[4] = "xyz";
    EXPECT_EQ(TLIBCUnicodeUTF8StrUpper("", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(TLIBCUnicodeUTF8StrUpper("", nullptr, 0), 0);

    // A null buffer is refused only with a size above zero; with size 0 it is the length query
    // used above. The last row ends after two bytes of a three-byte sequence.
    struct {
        const char *src;
        char *dst;
        int cb;
        int code;
    } cases[] = {
        {nullptr, buf, 4, TLIB_ERR_BAD_PARAMETER},
        {"a", buf, -1, TLIB_ERR_BAD_PARAMETER},
        {"a", nullptr, 4, TLIB_ERR_BAD_PARAMETER},
        {"ab\xe2\x82", buf, 4, TLIB_ERR_SYSTEM},
    };
    for (const auto &c : cases) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCUnicodeUTF8StrUpper(c.src, c.dst, c.cb), -1);
        EXPECT_EQ(TLIBCErrGet(), c.code);
    }
}

TEST(UnicodeUpper, Utf16GrowsTheCallersBufferAndAlwaysTerminates)
{
    const std::u16string src = u"straße";
    // Capacities count UTF-16 units. The result needs 7 and a terminator, so 1, 6 and 7 are too
    // small, 8 fits exactly and 32 leaves room; 7 would hold the letters but not the NUL.
    for (int capacity : {1, 6, 7, 8, 32}) {
        UChar *dst = static_cast<UChar *>(malloc(sizeof(UChar) * capacity));
        ASSERT_NE(dst, nullptr);
        // The function gets the pointer's address because growing can replace the buffer. Only the
        // pointer found in dst afterwards may be used or freed.
        int len = TLIBCUnicodeUTF16StrUpper(src.c_str(), &dst, capacity);
        EXPECT_EQ(len, 7) << capacity;
        EXPECT_EQ(std::u16string(dst), u"STRASSE") << capacity;
        free(dst);
    }

    // Upper-casing in place: the source lives in the buffer that has to grow.
    UChar *buf = static_cast<UChar *>(malloc(sizeof(UChar) * 7));
    // Six letters and the NUL fill the 7 units, while the result needs 8, so the source must still
    // be readable while its own buffer is being replaced.
    u_strcpy(buf, src.c_str());
    EXPECT_EQ(TLIBCUnicodeUTF16StrUpper(buf, &buf, 7), 7);
    EXPECT_EQ(std::u16string(buf), u"STRASSE");
    free(buf);

    UChar *dst = static_cast<UChar *>(malloc(sizeof(UChar) * 4));
    // A valid address that holds a null pointer is a separate case from a null address, and both
    // are refused.
    UChar *none = nullptr;
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCUnicodeUTF16StrUpper(nullptr, &dst, 4), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCUnicodeUTF16StrUpper(src.c_str(), &dst, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCUnicodeUTF16StrUpper(src.c_str(), nullptr, 4), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCUnicodeUTF16StrUpper(src.c_str(), &none, 4), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    free(dst);
}

TEST(UnicodeCountChar, CountsCodePoints)
{
    struct {
        const char *s;
        int count;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"é€", 2},        // two-byte and three-byte characters
        {"a😀", 2},       // a surrogate pair is one code point
        {"e\xcc\x81", 2}, // a combining accent is a code point of its own
    };
    for (const auto &c : cases)
        EXPECT_EQ(TLIBCUnicodeUTF8StrCountChar(c.s), c.count) << c.s;

    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCUnicodeUTF8StrCountChar(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    TLIBCErrSetCode(0);
    // The byte 0x80 can only continue a sequence. The result is -1, not the 2 characters counted
    // before it.
    EXPECT_EQ(TLIBCUnicodeUTF8StrCountChar("ab\x80"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SYSTEM);
}

TEST(UnicodeLocale, RootLocaleAndOneCollatorPerProcess)
{
    const char *locale = "unset";
    EXPECT_EQ(TLIBCUnicodeGetLocale(nullptr, &locale), 1);
    EXPECT_STREQ(locale, "");
    // A name only forces the check; the locale stays the same.
    EXPECT_EQ(TLIBCUnicodeGetLocale("de_DE", &locale), 1);
    EXPECT_STREQ(locale, "");

    UCollator *first = TLIBCUnicodeOpenCollator();
    ASSERT_NE(first, nullptr);
    // Every caller shares this one collator, so closing it here would leave the others with a
    // dangling pointer.
    EXPECT_EQ(TLIBCUnicodeOpenCollator(), first);
    UErrorCode status = U_ZERO_ERROR;
    EXPECT_STREQ(ucol_getLocaleByType(first, ULOC_ACTUAL_LOCALE, &status), "root");
}

}  // namespace
