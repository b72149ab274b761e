/*
 * Checks the call that copies a fixed table of patch file names into a caller's buffer and reports
 * how many it holds. The table is ten slots of 64 bytes, and the tests compare the copy by name
 * and, for short buffers, byte by byte with the table itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "system/system_internal.h"
#include "tarv/system.h"
#include "tarv_test.h"

namespace {

// Each name starts at a slot boundary and ends at its first zero byte, so count must cover whole
// slots only.
std::vector<std::string> Names(const char *buffer, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.emplace_back(buffer + i * TARV_SYSTEM_PATCH_FILE_NAME_SIZE);
    return names;
}

TEST(SystemPatchFileGet, CopiesTheWholeTableInOrder)
{
    char buffer[1024];
    memset(buffer, 'x', sizeof(buffer));
    int count = -1;
    ASSERT_EQ(TARVSystemPatchFileGet(buffer, sizeof(buffer), &count), 0);
    ASSERT_EQ(count, 10);
    EXPECT_EQ(Names(buffer, count),
              (std::vector<std::string>{"zImage", "rd.gz", "grub_cksum.tarv", "updater", "VERSION", "bios.ROM",
                                        "afulnx_64", "amifldrv_mod64_2_6_32.o", "amifldrv_mod64_3_2_11.o",
                                        "amifldrv_mod64.o"}));
    EXPECT_EQ(buffer[640], 'x') << "only the 640 bytes of the table are written";
}

TEST(SystemPatchFileGet, SmallBufferReportsOnlyTheSlotsItHolds)
{
    struct Case {
        unsigned size;
        // Whole slots only, size / 64 rounded down: 639 gives 9 and 640 gives 10.
        int count;
    } cases[] = {{1, 0}, {63, 0}, {64, 1}, {100, 1}, {639, 9}, {640, 10}};
    for (const auto &c : cases) {
        // One extra byte serves as a guard behind the stated size.
        std::vector<char> buffer(c.size + 1, 'x');
        int count = -1;
        ASSERT_EQ(TARVSystemPatchFileGet(buffer.data(), c.size, &count), 0) << c.size;
        EXPECT_EQ(count, c.count) << c.size;
        EXPECT_EQ(buffer[c.size], 'x') << "wrote past " << c.size;
        // A partial slot is copied but not counted: size 100 fills 100 bytes and reports 1.
        EXPECT_EQ(memcmp(buffer.data(), SystemPatchFileTable, c.size), 0) << c.size;
    }
}

TEST(SystemPatchFileGet, MissingArgumentsFail)
{
    char buffer[640];
    int count = 7;
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVSystemPatchFileGet(nullptr, sizeof(buffer), &count), -1);
    EXPECT_EQ(TARVSystemPatchFileGet(buffer, 0, &count), -1);
    EXPECT_EQ(TARVSystemPatchFileGet(buffer, sizeof(buffer), nullptr), -1);
    // A failed call leaves the count alone.
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(tarvtest::SyslogContains("system_patch_file_get.c:"));
    EXPECT_TRUE(tarvtest::SyslogContains(" parameter cannot be NULL"));
}

}  // namespace
