// The power schedule file: packing, reading both lists, and rewrites that keep the other
// list and never leave a broken file behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/power.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// Both lists live in this one file, so setting either of them rewrites the other as well.
const char kConf[] = "/etc/power_sched.conf";

// Builds an entry in the order of the packed bytes, high to low. The fields are signed bytes, so
// arguments must stay within 127 to keep their value.
TARV_POWER_SCHED Entry(int enabled, int mask, int hour, int minute)
{
    return {static_cast<int8_t>(enabled), static_cast<int8_t>(mask), static_cast<int8_t>(hour),
            static_cast<int8_t>(minute)};
}

// Reads one list into a vector cut to the number of entries returned. A failure also gives an
// empty vector, so a test that must tell it from an empty list passes rc and checks for -1.
std::vector<TARV_POWER_SCHED> Get(int kind, int max = TARV_POWER_SCHED_MAX, int *rc = nullptr)
{
    std::vector<TARV_POWER_SCHED> v(static_cast<size_t>(max));
    const int n = TARVAutoPowerConfGet(kind, max, v.data());
    if (rc != nullptr)
        *rc = n;
    v.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return v;
}

TEST(PowerConf, PackingTable)
{
    // The first entry packs to 19007262: 1 << 24 is 16777216, 0x22 << 16 is 2228224, 7 << 8 is
    // 1792, and 30 is added. The second has hour 40, which is masked on writing: 40 & 31 is 8.
    const TARV_POWER_SCHED on[] = {Entry(1, 0x22, 7, 30), Entry(1, 1, 40, 5)};
    ASSERT_EQ(TARVAutoPowerConfSet(TARV_POWER_LIST_ON, 2, on), 2);
    EXPECT_EQ(ReadFile(kConf), "[Power On schedule]\n19007262\n" + std::to_string((1 << 24) + (1 << 16) + (8 << 8) + 5) +
                                   "\n[Power Off schedule]\n");
    const auto got = Get(TARV_POWER_LIST_ON);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].enabled, 1);
    EXPECT_EQ(got[0].weekmask, 0x22);
    EXPECT_EQ(got[0].hour, 7);
    EXPECT_EQ(got[0].minute, 30);
    EXPECT_EQ(got[1].hour, 8);  // 40 masked by 31

    // Unpacking takes whole bytes: bit 25 is part of the enabled byte.
    WriteFile(kConf, "[Power On schedule]\n" + std::to_string((1 << 25) | (3 << 16) | (6 << 8) | 1) + "\n");
    const auto raw = Get(TARV_POWER_LIST_ON);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].enabled, 2);
    EXPECT_EQ(raw[0].weekmask, 3);
}

TEST(PowerConf, ReadingEdges)
{
    // Starts at a value the call does not return, so that a 0 afterwards comes from the call. With
    // no file at all both lists are empty and that is not an error.
    int rc = -7;
    EXPECT_TRUE(Get(TARV_POWER_LIST_ON, 100, &rc).empty());
    EXPECT_EQ(rc, 0);
    Get(TARV_POWER_LIST_OFF, 100, &rc);
    EXPECT_EQ(rc, 0);

    // Once the file exists, a list whose section header is absent gives -1, while the other list
    // can still be read.
    WriteFile(kConf, "[Power On schedule]\n19007262\n");
    Get(TARV_POWER_LIST_OFF, 100, &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(Get(TARV_POWER_LIST_ON).size(), 1u);
    // The missing section is kept as an empty one.
    const TARV_POWER_SCHED on[] = {Entry(0, 127, 6, 0)};
    ASSERT_EQ(TARVAutoPowerConfSet(TARV_POWER_LIST_ON, 1, on), 1);
    EXPECT_EQ(ReadFile(kConf), "[Power On schedule]\n" + std::to_string((127 << 16) | (6 << 8)) +
                                   "\n[Power Off schedule]\n");

    // Lines past the hundredth are left out without an error.
    std::string many = "[Power On schedule]\n";
    for (int i = 0; i < 120; ++i)
        many += "19007262\n";
    WriteFile(kConf, many);
    EXPECT_EQ(Get(TARV_POWER_LIST_ON).size(), 100u);

    // Of the lines in the first section only 19007263 counts, which is why the one entry has
    // minute 31. The indented number, the negative one and the blank line are passed over, and
    // none of them ends the section.
    WriteFile(kConf, "# note\n[Power On schedule]\n  19007262\n-5\n\n19007263\n[Power Off schedule]\n19007264\n");
    const auto list = Get(TARV_POWER_LIST_ON);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].minute, 31);
    const auto off = Get(TARV_POWER_LIST_OFF);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].minute, 32);
}

// A line whose weekday mask, hour or minute is out of range is skipped with a log line, in
// either list, so that a rewrite of the other list cannot turn it into another entry.
TEST(PowerConf, DamagedLinesAreSkipped)
{
    // Packs without masking, unlike the writer, so that a case can put an out-of-range value into
    // a byte. The arguments are long to keep the shifts from overflowing an int.
    auto packed = [](long enabled, long mask, long hour, long minute) {
        return std::to_string(enabled << 24 | mask << 16 | hour << 8 | minute);
    };
    // Most rows go just past a limit or fill a whole byte; 0xD6 is 214, or -42 in a signed byte.
    // The row past 32 bits would come out as the good entry 19007262 if the number were cut to 32
    // bits, so the range has to be checked before narrowing. The last row does not fit 64 bits
    // either.
    struct Case {
        const char *name;
        std::string line;
    } cases[] = {
        {"hour 24", packed(1, 127, 24, 0)},
        {"hour -42 as a byte", packed(1, 127, 0xD6, 0)},
        {"minute 60", packed(0, 1, 6, 60)},
        {"minute 255", packed(1, 1, 6, 255)},
        {"mask 128", packed(1, 128, 6, 0)},
        {"mask 255", packed(1, 255, 23, 59)},
        {"every bit", "4294967295"},
        {"largest int", "2147483647"},
        {"past 32 bits, whose low bits are a good entry", std::to_string((1L << 32) + 19007262)},
        {"far past the range", "99999999999999999999"},
    };
    const std::string on = "19007262\n", on2 = "19007263\n", off = "19007264\n";
    const TARV_POWER_SCHED newOff[] = {Entry(1, 127, 23, 5)};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied per row, or a message from an earlier row would satisfy the checks
        // below.
        tarvtest::SyslogClear();
        // The damaged line stands between two good ones in the first list and ahead of a good one
        // in the second, so a reader that stops at it, instead of skipping it, loses an entry.
        WriteFile(kConf, "[Power On schedule]\n" + on + c.line + "\n" + on2 + "[Power Off schedule]\n" + c.line +
                             "\n" + off);
        const auto gotOn = Get(TARV_POWER_LIST_ON);
        ASSERT_EQ(gotOn.size(), 2u);
        EXPECT_EQ(gotOn[0].minute, 30);
        EXPECT_EQ(gotOn[1].minute, 31);
        const auto gotOff = Get(TARV_POWER_LIST_OFF);
        ASSERT_EQ(gotOff.size(), 1u);
        EXPECT_EQ(gotOff[0].minute, 32);
        EXPECT_TRUE(tarvtest::SyslogContains("Power On schedule entry "));
        EXPECT_TRUE(tarvtest::SyslogContains("Power Off schedule entry "));
        EXPECT_TRUE(tarvtest::SyslogContains("out of range"));

        // The result counts the entries of both lists: two kept and one new. The damaged line is
        // gone from both sections afterwards.
        EXPECT_EQ(TARVAutoPowerConfSet(TARV_POWER_LIST_OFF, 1, newOff), 3);
        EXPECT_EQ(ReadFile(kConf), "[Power On schedule]\n" + on + on2 + "[Power Off schedule]\n" +
                                       packed(1, 127, 23, 5) + "\n");
    }

    // The enabled byte is read whole; only 1 is in force, and a rewrite keeps any other
    // value out of force instead of masking 3 into 1.
    WriteFile(kConf, "[Power On schedule]\n" + packed(3, 2, 6, 0) + "\n" + packed(2, 2, 7, 0) + "\n" +
                         packed(0x7F, 2, 8, 0) + "\n[Power Off schedule]\n");
    auto before = Get(TARV_POWER_LIST_ON);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[0].enabled, 3);
    EXPECT_EQ(before[1].enabled, 2);
    EXPECT_EQ(before[2].enabled, 127);
    // Three kept entries and one new one make 4. The values 3, 2 and 127 are all written back as
    // 0, though 3 & 1 and 127 & 1 would have given 1 and switched those entries on.
    ASSERT_EQ(TARVAutoPowerConfSet(TARV_POWER_LIST_OFF, 1, newOff), 4);
    EXPECT_EQ(ReadFile(kConf), "[Power On schedule]\n" + packed(0, 2, 6, 0) + "\n" + packed(0, 2, 7, 0) + "\n" +
                                   packed(0, 2, 8, 0) + "\n[Power Off schedule]\n" + packed(1, 127, 23, 5) + "\n");
}

TEST(PowerConf, SetKeepsTheOtherList)
{
    WriteFile(kConf, "[Power On schedule]\n19007262\n[Power Off schedule]\n19007263\n19007264\n");
    const TARV_POWER_SCHED off[] = {Entry(1, 127, 23, 5)};
    // The list that is set is replaced as a whole, not added to: two entries become one. The
    // result 2 is that one plus the kept entry of the other list.
    EXPECT_EQ(TARVAutoPowerConfSet(TARV_POWER_LIST_OFF, 1, off), 2);
    EXPECT_EQ(ReadFile(kConf), "[Power On schedule]\n19007262\n[Power Off schedule]\n" +
                                   std::to_string((1 << 24) | (127 << 16) | (23 << 8) | 5) + "\n");
    // More than a list holds is refused and changes nothing.
    std::vector<TARV_POWER_SCHED> tooMany(101, Entry(1, 1, 1, 1));
    const std::string before = ReadFile(kConf);
    EXPECT_EQ(TARVAutoPowerConfSet(TARV_POWER_LIST_ON, 101, tooMany.data()), -1);
    EXPECT_EQ(ReadFile(kConf), before);
}

// Each failure of the rewrite gives -1 and leaves the old file as it was.
TEST(PowerConf, SetFailuresKeepTheOldFile)
{
    const std::string old = "[Power On schedule]\n19007262\n[Power Off schedule]\n19007263\n";
    const TARV_POWER_SCHED on[] = {Entry(1, 2, 3, 4)};

    // Read-only bind mount over the file.
    WriteFile(kConf, old);
    // Binding the file onto itself makes it a mount point of its own. Linux ignores the read-only
    // flag on the first bind, so a second remount call is needed to set it.
    ASSERT_EQ(mount(kConf, kConf, nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(mount(nullptr, kConf, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
    EXPECT_EQ(TARVAutoPowerConfSet(TARV_POWER_LIST_ON, 1, on), -1);
    EXPECT_EQ(ReadFile(kConf), old);
    // The mount must go before the next step, since a mount point cannot be unlinked.
    ASSERT_EQ(umount(kConf), 0);

    // A directory at the file's path: nothing to keep can be read, so nothing is written.
    ASSERT_EQ(unlink(kConf), 0);
    ASSERT_EQ(mkdir(kConf, 0755), 0);
    EXPECT_EQ(TARVAutoPowerConfSet(TARV_POWER_LIST_ON, 1, on), -1);
    struct stat st;
    ASSERT_EQ(stat(kConf, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(rmdir(kConf), 0);

    // "/etc" on a small tmpfs that is full.
    ASSERT_EQ(mount("tmpfs", "/etc", "tmpfs", 0, "size=64k"), 0);
    WriteFile(kConf, old);
    {
        FILE *fill = fopen("/etc/filler", "w");
        ASSERT_NE(fill, nullptr);
        std::string block(4096, 'x');
        // Flushing after each block makes the full disk show up in this loop; otherwise stdio
        // could hold the data back and report success.
        while (fwrite(block.data(), 1, block.size(), fill) == block.size() && fflush(fill) == 0) {
        }
        fclose(fill);
    }
    EXPECT_EQ(TARVAutoPowerConfSet(TARV_POWER_LIST_ON, 1, on), -1);
    EXPECT_EQ(ReadFile(kConf), old);
    ASSERT_EQ(umount("/etc"), 0);
}

TEST(PowerConf, PlantedTempLinkIsNeverWrittenThrough)
{
    // One link points to an existing file and the other to a missing one. Writing through the
    // first would change "/tmp/victim", and creating through the second would make "/tmp/absent"
    // appear.
    WriteFile("/tmp/victim", "keep\n");
    ASSERT_EQ(symlink("/tmp/victim", "/tmp/power_sched.conf.tmp"), 0);
    ASSERT_EQ(symlink("/tmp/absent", "/tmp/power_sched.conf.tmp2"), 0);
    const TARV_POWER_SCHED on[] = {Entry(1, 0x22, 7, 30)};
    ASSERT_EQ(TARVAutoPowerConfSet(TARV_POWER_LIST_ON, 1, on), 1);
    EXPECT_EQ(ReadFile("/tmp/victim"), "keep\n");
    EXPECT_FALSE(Exists("/tmp/absent"));
    EXPECT_EQ(ReadFile(kConf), "[Power On schedule]\n19007262\n[Power Off schedule]\n");
}

}  // namespace
