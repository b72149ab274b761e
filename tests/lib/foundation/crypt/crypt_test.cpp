/*
 * Pins the behaviour of the two scrambler variants, one for plain buffers and one for database
 * records, and of the text form built on the first. The helpers wrap each library call, check the
 * lengths it reports and return the bytes as a string, so the tests can compare whole results.
 * Scrambling is its own inverse, so most tests apply it twice, while the golden vectors fix the
 * exact bytes that stored data depends on. The pass phrase comes from the environment, and since
 * the database tables are built once per process, the order of calls matters in the test that
 * changes it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarv/bdb.h"
#include "tarv/crypt.h"
#include "tarv/error.h"
#include "tarv_test.h"

namespace {

std::string Hex(const std::string &s)
{
    std::string out;
    char b[3];
    // Taken as unsigned so that a byte such as 0xff prints as ff; a negative char would widen to
    // ffffffff and be cut to fit the buffer.
    for (unsigned char c : s) {
        snprintf(b, sizeof(b), "%02x", c);
        out += b;
    }
    return out;
}

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s;
}

std::string BufCrypt(const std::string &in)
{
    // One byte more than needed, filled with 0xAA, so that a zero found there afterwards must have
    // been written by the call. It also gives an input of length 0 a real buffer.
    std::vector<unsigned char> out(in.size() + 1, 0xAA);
    // Goes in as the room available and comes back as the number of bytes written.
    int cb = static_cast<int>(out.size());
    EXPECT_EQ(0, TARVBufCrypt(reinterpret_cast<const unsigned char *>(in.data()),
                              static_cast<int>(in.size()), out.data(), &cb));
    EXPECT_EQ(static_cast<int>(in.size()), cb);
    EXPECT_EQ(0, out[in.size()]) << "the rest of the buffer is zeroed";
    return std::string(reinterpret_cast<char *>(out.data()), in.size());
}

std::string DbCrypt(const std::string &in)
{
    // The record takes a non-const pointer, hence the cast.
    DBT dbt{const_cast<char *>(in.data()), in.size()};
    std::vector<char> out(in.size() + 1, 'X');
    int cb = static_cast<int>(out.size());
    EXPECT_EQ(0, TLIBCBdbDbtEncode(&dbt, out.data(), &cb));
    EXPECT_EQ(static_cast<int>(in.size()), cb);
    return std::string(out.data(), in.size());
}

TEST(Scrambler, TwiceGivesTheInputBack)
{
    // The sizes sit on both sides of 256, where the second counter steps, and the last one exceeds
    // 16 bits.
    for (size_t n : {0u, 1u, 255u, 256u, 257u, 70000u}) {
        const std::string in = Pattern(n);
        const std::string once = BufCrypt(in);
        const std::string db = DbCrypt(in);
        // With no bytes all the results are equal, so the checks for difference apply only to real
        // input.
        if (n > 0) {
            EXPECT_NE(in, once) << n;
            EXPECT_NE(once, db) << "the two variants are keyed differently, n=" << n;
        }
        EXPECT_EQ(in, BufCrypt(once)) << n;
        EXPECT_EQ(in, DbCrypt(db)) << n;
    }
}

// Stored data of every appliance depends on these bytes: they must never change. They come
// from rotor_witness.py beside this file, which keys the tables on its own; with the
// built-in material nearly half of each variant's seed remainders are negative.
TEST(Scrambler, GoldenVectors)
{
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    const std::string text("Tarvonix stored value \x00\x01\xff", 25);
    EXPECT_EQ("d6e8859bd0cf89b6dcb7de26dc8a89c07886d6738ab87b6ba2", Hex(BufCrypt(text)));
    EXPECT_EQ("241ddf8eb4b37e28ac04dba7d9b1b0706dadd3707dce423cd9", Hex(DbCrypt(text)));
    // Past 256 bytes the second counter steps.
    const std::string big = Pattern(272);
    // Shows the last 24 bytes, 8 before the step at 256 and 16 after it.
    EXPECT_EQ("8424ded52d815041f219020954d37de443bec8301b652a84", Hex(BufCrypt(big).substr(248)));
    EXPECT_EQ("5423f49e0c174c6f19df43fe5927cd0d5122b13674c5cd57", Hex(DbCrypt(big).substr(248)));
}

TEST(Scrambler, EqualBytesScrambleDifferently)
{
    const std::string out = BufCrypt(std::string(8, 'a'));
    int distinct = 0;
    for (size_t i = 1; i < out.size(); ++i)
        distinct += out[i] != out[i - 1];
    // Eight bytes have seven neighbouring pairs; one pair may be equal by chance.
    EXPECT_GE(distinct, 6);
}

TEST(Scrambler, InPlace)
{
    std::string buf = Pattern(300);
    // Must be computed first, since the call below overwrites its own input.
    const std::string expected = BufCrypt(buf);
    int cb = 300;
    auto *p = reinterpret_cast<unsigned char *>(buf.data());
    ASSERT_EQ(0, TARVBufCrypt(p, 300, p, &cb));
    EXPECT_EQ(expected, buf);
}

TEST(Scrambler, PassPhraseIsASetting)
{
    const std::string in = "phrase dependent";
    const std::string builtIn = BufCrypt(in);
    // Has to run before the phrase changes, or the tables could be built with the other phrase and
    // the later comparison would prove nothing.
    const std::string builtInDb = DbCrypt(in);  // builds the database tables with the default
    ASSERT_EQ(0, setenv("TARV_SCRAMBLER_PASSPHRASE", "another1", 1));
    const std::string other = BufCrypt(in);
    EXPECT_NE(builtIn, other);
    EXPECT_EQ(in, BufCrypt(other));
    EXPECT_EQ(builtInDb, DbCrypt(in)) << "database tables are keyed once per process";
    ASSERT_EQ(0, setenv("TARV_SCRAMBLER_PASSPHRASE", "", 1));
    EXPECT_EQ(builtIn, BufCrypt(in));
    // Also keeps the changed setting from reaching later tests in the same process.
    unsetenv("TARV_SCRAMBLER_PASSPHRASE");
    EXPECT_EQ(builtIn, BufCrypt(in));
    // The phrase never reaches the log.
    for (const auto &m : tarvtest::SyslogMessages())
        EXPECT_EQ(std::string::npos, m.find("another1")) << m;
}

TEST(Scrambler, BufferErrors)
{
    unsigned char out[4];
    int cb = 4;
    tarvtest::SyslogClear();
    EXPECT_EQ(-1, TARVBufCrypt(nullptr, 1, out, &cb));
    EXPECT_EQ(-1, TARVBufCrypt(reinterpret_cast<const unsigned char *>("abc"), 3, nullptr, &cb));
    EXPECT_TRUE(tarvtest::SyslogContains("crypt_str_crypt.cpp TARVBufCrypt("));
    EXPECT_TRUE(tarvtest::SyslogContains("): wrong parameters"));
    cb = 2;
    EXPECT_EQ(-1, TARVBufCrypt(reinterpret_cast<const unsigned char *>("abc"), 3, out, &cb));
    EXPECT_TRUE(tarvtest::SyslogContains("): iLen is not enough!!"));
    // A refused call leaves the caller's size as it was and does not report the size needed.
    EXPECT_EQ(2, cb);

    char sout[8];
    cb = 3;  // "abc" needs room for its terminator
    EXPECT_EQ(-1, TARVStrCrypt("abc", sout, &cb));
    EXPECT_TRUE(tarvtest::SyslogContains("TARVStrCrypt("));
    cb = 4;
    ASSERT_EQ(0, TARVStrCrypt("abc", sout, &cb));
    EXPECT_EQ(3, cb);
    EXPECT_EQ(0, sout[3]);
    EXPECT_EQ(BufCrypt("abc"), std::string(sout, 3));

    DBT dbt{const_cast<char *>("abc"), 3};
    cb = 2;
    EXPECT_EQ(-1, TLIBCBdbDbtEncode(&dbt, out, &cb));
    EXPECT_TRUE(tarvtest::SyslogContains("bdb_dbt_encode.cpp:"));
    EXPECT_TRUE(tarvtest::SyslogContains("iLen is not enough!!"));
    EXPECT_EQ(-1, TLIBCBdbDbtEncode(&dbt, nullptr, &cb));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
    // The message is matched letter for letter, spelling included. One check logs NULL in its
    // expanded form and the other as written, so changing how the condition is spelled changes the
    // log.
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != ppData)=[0]"));
    EXPECT_EQ(-1, TLIBCBdbDbtEncode(&dbt, out, nullptr));
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (NULL != pcbData)=[0]"));
}

std::string SzEncrypt(const std::string &plain)
{
    // Every three bytes started take four characters, plus the terminator: four bytes need (4 + 2)
    // / 3 * 4 + 1 = 9.
    std::vector<char> out((plain.size() + 2) / 3 * 4 + 1, 'X');
    EXPECT_EQ(out.data(), TLIBCryptSzEncrypt(plain.c_str(), out.data(), static_cast<int>(out.size())));
    return out.data();
}

std::string SzDecrypt(const std::string &text)
{
    // An upper bound, as padding characters stand for no bytes: eight characters get 8 / 4 * 3 + 1
    // = 7.
    std::vector<char> out((text.size() + 3) / 4 * 3 + 1, 'X');
    EXPECT_EQ(out.data(), TLIBCryptSzDecrypt(text.c_str(), out.data(), static_cast<int>(out.size())));
    return out.data();
}

TEST(ScramblerText, RoundTrips)
{
    EXPECT_EQ("", SzEncrypt(""));
    EXPECT_EQ("", SzDecrypt(""));
    // Lengths 1, 2 and 3 cover both amounts of padding and none, and the last text has bytes above
    // 0x7f.
    for (const std::string plain : {"a", "ab", "abc", "p@ssw0rd with blanks", "\xc3\xa9t\xc3\xa9"}) {
        const std::string text = SzEncrypt(plain);
        EXPECT_EQ(0u, text.size() % 4);
        EXPECT_EQ(plain, SzDecrypt(text));
    }
}

TEST(ScramblerText, ScrambledZeroBytesSurvive)
{
    // Find a text whose scrambled form holds a zero byte before its end.
    std::string plain;
    // Starts at 1 because a zero byte in the plain text would end the C string handed to the
    // encoder.
    for (int c = 1; c < 256 && plain.empty(); ++c) {
        const std::string candidate = std::string("xy") + static_cast<char>(c) + "z";
        if (BufCrypt(candidate).find('\0') != std::string::npos)
            plain = candidate;
    }
    ASSERT_FALSE(plain.empty());
    const std::string text = SzEncrypt(plain);
    // Eight characters mean that all four scrambled bytes were encoded; measuring the scrambled
    // form as a C string would have stopped at its zero byte.
    EXPECT_EQ(8u, text.size());
    EXPECT_EQ(plain, SzDecrypt(text));
}

TEST(ScramblerText, Errors)
{
    char buf[64];
    tarvtest::SyslogClear();
    EXPECT_EQ(nullptr, TLIBCryptSzEncrypt(nullptr, buf, sizeof(buf)));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != szPlain)=[0]"));
    EXPECT_EQ(nullptr, TLIBCryptSzEncrypt("abc", nullptr, 64));
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (NULL != szEncrypted)=[0]"));
    EXPECT_EQ(nullptr, TLIBCryptSzDecrypt(nullptr, buf, sizeof(buf)));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
    EXPECT_EQ(nullptr, TLIBCryptSzDecrypt("YWJj", nullptr, 64));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());

    // "abcd" needs 9 bytes of text; "YWJj" needs 4 bytes of plain text.
    EXPECT_EQ(nullptr, TLIBCryptSzEncrypt("abcd", buf, 8));
    EXPECT_EQ(TLIB_ERR_BUF_TOO_SMALL, TLIBCErrGet());
    EXPECT_EQ(buf, TLIBCryptSzEncrypt("abcd", buf, 9));
    EXPECT_EQ(nullptr, TLIBCryptSzDecrypt("YWJj", buf, 3));
    EXPECT_EQ(TLIB_ERR_BUF_TOO_SMALL, TLIBCErrGet());

    // In turn: a character outside the alphabet, a length that is no multiple of four, padding
    // before the end, and bytes above 0x7f in a text of correct length.
    for (const char *bad : {"YW*j", "YWJ", "YQ==YQ==", "YW\xc3\xa9"}) {
        // Cleared each time, so the format error must come from this call and not from the one
        // before.
        TLIBCErrSetCode(0);
        EXPECT_EQ(nullptr, TLIBCryptSzDecrypt(bad, buf, sizeof(buf))) << bad;
        EXPECT_EQ(TLIB_ERR_BAD_FORMAT, TLIBCErrGet()) << bad;
    }
}

}  // namespace
