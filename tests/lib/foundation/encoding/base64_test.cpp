/*
 * Drives the library's Base64 encoder and decoder with fixed inputs and compares return values,
 * text, bytes and lengths. Most encoding goes through the Encode helper, which offers a buffer of
 * a chosen size and watches the byte behind it, while decoding runs mainly from a table. The last
 * test joins both directions by feeding encoded text back to the decoder. The decoder's length
 * argument carries the capacity in and the byte count out, so the table and the round trip set it
 * afresh for each call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/encoding.h"

namespace {

const unsigned char *Bytes(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

// Returns the text up to the first NUL, so the encoder must terminate its output within cbOut even
// when it stopped early.
std::string Encode(const std::string &in, int cbOut, int stopAtNul = 0)
{
    std::vector<char> out(cbOut + 1, 'X');  // one guard byte past cbOut
    EXPECT_EQ(1, TARVEncodingBase64Encode(Bytes(in.data()), static_cast<int>(in.size()), out.data(),
                                          cbOut, 0, stopAtNul));
    EXPECT_EQ('X', out[cbOut]) << "wrote past cbOut";
    return std::string(out.data());
}

TEST(Base64Encode, GroupsAndPadding)
{
    EXPECT_EQ("YWJj", Encode("abc", 64));
    EXPECT_EQ("YQ==", Encode("a", 64));
    EXPECT_EQ("YWI=", Encode("ab", 64));
    EXPECT_EQ("", Encode("", 64));
    // The length is given because a string built from the bare literal would end at its first NUL
    // and be empty.
    EXPECT_EQ("AP8A", Encode(std::string("\0\xff\0", 3), 64));
    EXPECT_EQ("+/+/", Encode("\xfb\xff\xbf", 64));
}

TEST(Base64Encode, StopsWhereTheNextGroupDoesNotFit)
{
    EXPECT_EQ("YWJj", Encode("abcabc", 5));
    EXPECT_EQ("YWJj", Encode("abcabc", 8));
    // Two groups take 8 characters and the NUL a ninth byte, which is why a size of 8 still yields
    // one group.
    EXPECT_EQ("YWJjYWJj", Encode("abcabc", 9));
    EXPECT_EQ("", Encode("abc", 4));
    EXPECT_EQ("", Encode("abc", 1));
}

TEST(Base64Encode, StopAtNulOnlyAtAGroupStart)
{
    const std::string in("ab\0cde\0f", 8);
    EXPECT_EQ("YWIAY2Rl", Encode(in, 64, 1));  // the NUL inside the first group is encoded
    EXPECT_EQ("YWIAY2RlAGY=", Encode(in, 64, 0));
}

TEST(Base64Encode, NullArguments)
{
    char out[8];
    EXPECT_EQ(0, TARVEncodingBase64Encode(nullptr, 1, out, sizeof(out), 0, 0));
    EXPECT_EQ(0, TARVEncodingBase64Encode(Bytes("a"), 1, nullptr, 8, 0, 0));
    EXPECT_EQ(nullptr, TARVEncodingBase64EncodeStatic(nullptr, 1, 0));
    EXPECT_EQ(nullptr, TARVEncodingBase64EncodeStr(nullptr, 1));
}

TEST(Base64Encode, StaticForms)
{
    const std::string in("abc\0de", 6);
    EXPECT_STREQ("YWJjAGRl", TARVEncodingBase64EncodeBuf(Bytes(in.data()), 6));
    EXPECT_STREQ("YWJj", TARVEncodingBase64EncodeStr(in.data(), 6));
    // The static buffer is 3,072 bytes: 767 groups and the NUL.
    const std::string big(3000, 'z');
    // 3000 bytes would need 1000 groups, but 767 * 4 + 1 = 3069 bytes still fit and one more group
    // would need 3073.
    const char *out = TARVEncodingBase64EncodeBuf(Bytes(big.data()), 3000);
    EXPECT_EQ(767u * 4, std::string(out).size());
}

struct DecodeCase {
    std::string in;
    int cbOut;
    int result;
    std::string bytes;
};

// A result of 0 does not mean empty output: YWJ fails and still leaves ab, with the count set to
// 2.
TEST(Base64Decode, Table)
{
    const DecodeCase cases[] = {
        {"YWJj", 16, 1, "abc"},
        {"YWI=", 16, 1, "ab"},
        {"YQ==", 16, 1, "a"},
        {"", 16, 1, ""},
        {"YWJjYWJj", 16, 1, "abcabc"},      // concatenated groups
        {"YWJjYQ==", 16, 1, "abca"},
        {"YWJ", 16, 0, "ab"},               // missing padding
        {"YQ", 16, 0, "a"},
        {"Y", 16, 0, ""},
        {"YW Jj", 16, 0, "a"},              // a blank inside
        {"YWJj YWJj", 16, 0, "abc"},
        {"YQ=", 16, 0, "a"},                // padding cut short
        {"YQ=x", 16, 0, "a"},
        {"YQ==YWJj", 16, 0, "a"},           // padding closes only the last group
        {"YWI=YWJj", 16, 0, "ab"},
        {"YQ==", 1, 1, "a"},                // output exactly full
        {"YWJj", 2, 0, "ab"},               // short output buffer
        {"YWJj", 0, 0, ""},
        {"YW\xc3\xa9", 16, 0, "a"},         // bytes above 0x7F are not in the alphabet
        {"\xff\xffJj", 16, 0, ""},
        {"AP8A", 16, 1, std::string("\0\xff\0", 3)},
    };
    for (const auto &c : cases) {
        unsigned char out[16] = {};
        int cb = c.cbOut;
        EXPECT_EQ(c.result, TARVEncodingBase64Decode(c.in.data(), static_cast<int>(c.in.size()), out, &cb))
            << c.in;
        EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char *>(out), cb)) << c.in;
    }
}

TEST(Base64Decode, DecodesOnlyTheGivenLength)
{
    unsigned char out[8];
    int cb = sizeof(out);
    EXPECT_EQ(1, TARVEncodingBase64Decode("YWJj!!!!", 4, out, &cb));
    EXPECT_EQ(3, cb);
}

TEST(Base64Decode, NullArgumentsChangeNothing)
{
    unsigned char out[4];
    int cb = 4;
    EXPECT_EQ(0, TARVEncodingBase64Decode(nullptr, 4, out, &cb));
    EXPECT_EQ(0, TARVEncodingBase64Decode("YWJj", 4, nullptr, &cb));
    EXPECT_EQ(4, cb);
    EXPECT_EQ(0, TARVEncodingBase64Decode("YWJj", 4, out, nullptr));
}

TEST(Base64, RoundTripOfEveryByteValue)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // The lengths cover each remainder by three: 254 leaves two bytes and one =, 255 leaves none,
    // 256 leaves one byte and ==. The longest text is 86 groups, 344 characters plus the NUL,
    // within the 400 given.
    for (size_t len : {0u, 1u, 2u, 3u, 254u, 255u, 256u}) {
        const std::string in = all.substr(0, len);
        const std::string text = Encode(in, 400);
        EXPECT_EQ(0u, text.size() % 4);
        unsigned char out[256];
        int cb = sizeof(out);
        EXPECT_EQ(1, TARVEncodingBase64Decode(text.data(), static_cast<int>(text.size()), out, &cb));
        EXPECT_EQ(in, std::string(reinterpret_cast<char *>(out), cb));
    }
}

}  // namespace
