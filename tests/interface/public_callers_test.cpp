/*
 * Calls four public functions through C wrappers that make each call twice, by name and through a
 * function pointer of fixed type, and give -2 when the results differ. An expected 1, 0 or -1 here
 * therefore also shows that both calls agreed. What a test reads from its buffer or record comes
 * from the second call, since the first fills a local of the wrapper. The zone wrapper differs: it
 * makes the second call only after the first gave 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "public_callers.h"
#include "tarv/platform.h"
#include "tarv/share.h"
#include "tarv/time.h"
#include "tarv_test.h"

namespace {

// Takes the place of the platform's timeZoneSet, so that setting a zone in the test changes
// nothing there.
int IgnoreZone(int) { return 0; }

TEST(PublicCallers, ShareUnpackTakesThePackAndTheRecordPointer)
{
    TARVSHARE t{};
    t.szName = const_cast<char *>("data");
    t.szPath = const_cast<char *>("/volume1/data");
    t.szRWList = const_cast<char *>("John Smith,@Domain Users");
    t.fType = TARV_SHARE_FTYPE_NONE;
    t.blBrowseable = 1;
    t.status = 0x140;
    t.lenEncKey = 32;
    TARVSHARE *share = TARVShareAlloc(&t);
    ASSERT_NE(share, nullptr);
    TARVSHAREPACK *pack = TARVShareDBPack(share);
    // The record is freed before the pack is read, so the values checked below must come from the
    // pack.
    TARVShareFree(share);
    ASSERT_NE(pack, nullptr);
    TARVSHARE *out = nullptr;
    ASSERT_EQ(CallerShareUnpack(pack, &out), 0);
    EXPECT_STREQ(out->szName, "data");
    EXPECT_STREQ(out->szPath, "/volume1/data");
    EXPECT_STREQ(out->szRWList, "John Smith,@Domain Users");
    EXPECT_EQ(out->fType, TARV_SHARE_FTYPE_NONE);
    EXPECT_EQ(out->status, 0x140u);
    // A string offset past the pack's own total length is refused.
    uint32_t total;
    memcpy(&total, pack + 44, 4);
    // An offset equal to the total length is the smallest one outside, because the last byte is at
    // total - 1.
    const uint32_t outside = total;
    memcpy(pack + 12, &outside, 4);
    EXPECT_EQ(CallerShareUnpack(pack, &out), -1);
    // The wrapper frees only its own record; the one in out belongs to this test.
    TARVShareFree(out);
    free(pack);
}

TEST(PublicCallers, EBoxKeysFillTheCallersBufferOf32Bytes)
{
    EBOX_HANDLE h{};
    h.hostNo = 3;
    snprintf(h.szInfoPath, sizeof h.szInfoPath, "/tmp/host3_info");
    // 31 characters and the terminator fill the 32 bytes exactly; the 32 digits further down would
    // need 33.
    const std::string unique31(31, 'U');
    tarvtest::WriteFile(h.szInfoPath, "EMID=2\nUnique=" + unique31 + "\n");
    char buf[32];
    ASSERT_EQ(CallerEBoxEmid(&h, buf), 1);
    EXPECT_STREQ(buf, "2");
    ASSERT_EQ(CallerEBoxUnique(&h, buf), 1);
    EXPECT_EQ(std::string(buf), unique31);
    // A value that does not fit 32 bytes is not read, and a missing key is logged.
    tarvtest::WriteFile(h.szInfoPath, "EMID=" + std::string(32, '7') + "\n");
    EXPECT_EQ(CallerEBoxEmid(&h, buf), 0);
    EXPECT_EQ(CallerEBoxUnique(&h, buf), 0);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get Unique of host 3"));
}

TEST(PublicCallers, ZoneSetTakesTheZoneAloneAndGivesOne)
{
    tarvtest::MakeDirs(TARV_ZONE_DIR);
    tarvtest::WriteFile(std::string(TARV_ZONE_DIR) + "/Tokyo", tarvtest::ReadFile("/usr/share/zoneinfo/Asia/Tokyo"));
    tarvtest::WriteFile(TARV_ZONE_LIST, "Tokyo=JST-9\n");
    tarvtest::WriteFile("/etc/tarvinfo.conf", "timezone=\"Fiji\"\n");
    tarvtest::MakeDirs("/etc/sysconfig");
    TARV_PLATFORM platform{};
    platform.timeZoneSet = IgnoreZone;
    TARVPlatformSet(&platform);
    EXPECT_EQ(CallerZoneSet("Tokyo"), 1);
    // The first call already gives -1, so the wrapper returns without the second.
    EXPECT_EQ(CallerZoneSet("Nowhere"), -1);
    TARVPlatformSet(nullptr);
    // The refused zone has left the value written for Tokyo in place.
    EXPECT_EQ(tarvtest::ReadFile("/etc/TZ"), "JST-9\n");
}

}  // namespace
