// The IPv4 address and netmask texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tarv/error.h"
#include "tarv/net.h"

namespace {

TEST(NetAddr, SepIpCountsThePartsItRead)
{
    struct Case {
        const char *text;
        int parts;
        int code;  // 0: none set
        uint32_t first;
    } cases[] = {
        {"192.168.1.10", 4, 0, 192},
        {"10.0.0", 2, TLIB_ERR_BAD_ADDRESS, 10},
        {"10.0.0.", 3, 0, 10},
        {"1..2.3", 0, TLIB_ERR_BAD_ADDRESS, 1},
        {"0x0a.0.0.1", 4, 0, 10},
        {"010.0.0.1", 4, 0, 8},
        {"1.2.3.4x", 3, TLIB_ERR_BAD_ADDRESS, 1},
        {"1.2.3.\n4", 3, TLIB_ERR_BAD_ADDRESS, 1},
        {" 1.2.3.4", 0, TLIB_ERR_BAD_ADDRESS, 0},
        {"1.2.3.4294967306", 4, 0, 1},
        // A valid start followed by more text is no address.
        {"10.0.0.1\nnameserver 6.6.6.6xxxxxx", 0, TLIB_ERR_BAD_ADDRESS, 0},
    };
    for (const Case &c : cases) {
        uint32_t v[4] = {0, 0, 0, 0};
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBNetSepIP(c.text, v), c.parts) << c.text;
        EXPECT_EQ(TLIBCErrGet(), c.code) << c.text;
        EXPECT_EQ(v[0], c.first) << c.text;
    }
    uint32_t v[4];
    ASSERT_EQ(TLIBNetSepIP("192.168.1.10", v), 4);
    EXPECT_EQ(v[1], 168u);
    EXPECT_EQ(v[2], 1u);
    EXPECT_EQ(v[3], 10u);
    // Held at the 32-bit top rather than wrapped into range.
    ASSERT_EQ(TLIBNetSepIP("1.2.3.4294967306", v), 4);
    EXPECT_EQ(v[3], 4294967295u);
}

TEST(NetAddr, HostAddressesAndMasks)
{
    struct Case {
        const char *text;
        int valid;
    } addrs[] = {
        {"223.255.255.254", 1}, {"1.0.0.0", 1},       {"127.0.0.1", 0},         {"0.1.2.3", 0},
        {"224.0.0.1", 0},       {"10.0.0.256", 0},    {"1.2.3.4294967306", 0},  {"10.0.0", 0},
        {"4294967306.1.1.1", 0}, {"10.0.0.1234567890123456789012345", 0},
    };
    for (const Case &c : addrs) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBNetIsIPAddr(c.text), c.valid) << c.text;
        if (!c.valid)
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_ADDRESS) << c.text;
    }
    EXPECT_EQ(TLIBNetIsIPAddr(nullptr), 0);

    struct MaskCase {
        const char *text;
        int valid;
        const char *after;
    } masks[] = {
        {"255.255.254.0", 1, "255.255.254.0"},  {"0xff.0xff.0xff.0", 1, "255.255.255.0"},
        {"0377.255.255.0", 1, "255.255.255.0"}, {"255.255.255.255", 1, "255.255.255.255"},
        {"255.0.255.0", 0, "255.0.255.0"},      {"0.0.0.0", 0, "0.0.0.0"},
        {"255.255.256.0", 0, "255.255.256.0"},  {"255.255.255", 0, "255.255.255"},
    };
    for (const MaskCase &c : masks) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s", c.text);
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBNetIsIPMask(buf), c.valid) << c.text;
        EXPECT_STREQ(buf, c.after) << c.text;
        if (!c.valid)
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_ADDRESS) << c.text;
    }

    EXPECT_EQ(TLIBNetCalMask(255, 255, 255, 0), 24);
    EXPECT_EQ(TLIBNetCalMask(255, 255, 255, 255), 32);
    EXPECT_EQ(TLIBNetCalMask(128, 0, 0, 0), 1);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBNetCalMask(0, 0, 0, 0), 0);
    EXPECT_EQ(TLIBCErrGet(), 0);
    for (int bad : {256, -1}) {
        EXPECT_EQ(TLIBNetCalMask(255, bad, 0, 0), 0);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_ADDRESS);
    }
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBNetCalMask(255, 255, 0, 1), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_ADDRESS);

    EXPECT_EQ(TLIBNetIPAddrFamilyGet("10.1.2.3"), 2);
    EXPECT_EQ(TLIBNetIPAddrFamilyGet("fe80::1"), 10);
    EXPECT_EQ(TLIBNetIPAddrFamilyGet("10.1.2"), 0);
    EXPECT_EQ(TLIBNetIPAddrFamilyGet(nullptr), 0);
}

}  // namespace
