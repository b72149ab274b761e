/*
 * Checks both directions between logical volume names and the paths or LUN names of spaces:
 * parsing turns a volume name into a type and a reference, and the other call picks a volume name
 * for a space. The LUN cases draw on two sources that must be in place before the call: the
 * metadata area that Area() fills, which ties a volume name to a LUN, and the space map that
 * PoolWithLuns() writes, which says which names are taken. The plain validity check at the end
 * needs neither.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "space_fixture.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace {

using spacetest::MapLvm;
using spacetest::MapRaid;
using spacetest::MapSpace;
using spacetest::MapVolume;

class PoolLVName : public spacetest::SpaceAppliance {
protected:
    // The current device is moved into the call and area_ takes what comes back, so a test can
    // call this again for other entries. Area({}) gives an area without any reference.
    void Area(const std::vector<std::pair<std::string, std::string>> &entries)
    {
        area_ = spacetest::PoolMetaArea("/dev/vg1", entries, std::move(area_));
    }

    // The appliance with vg1 listing the given LUNs in the map.
    void PoolWithLuns(const std::vector<std::string> &luns)
    {
        // The appliance is set up before the map is written, so the map below is the one the
        // lookups find.
        Appliance();
        std::string trgs;
        // Each reference is made from the name: iscsi_0 is listed as ref-iscsi_0 at
        // /dev/vg1/iscsi_0.
        for (const auto &l : luns)
            trgs += MapVolume("iscsitrg", "ref-" + l, "/dev/vg1/" + l);
        // The pool also lists volume_1, so it holds one logical volume more than the LUNs passed
        // in.
        spacetest::WriteMap(MapSpace("/dev/vg1", SPACE_MAP_REF_POOL,
                                     MapLvm("vg1", spacetest::kVgUuid,
                                            MapRaid("/dev/md2", "md2-uuid", "raid5", "\t\t\t\t\t") +
                                                MapRaid("/dev/md3", "md3-uuid", "raid1", "\t\t\t\t\t")),
                                     "\t\t\t<volumes>\n" + MapVolume("volume", "/volume1", "/dev/vg1/volume_1") +
                                         "\t\t\t</volumes>\n\t\t\t<iscsitrgs>\n" + trgs + "\t\t\t</iscsitrgs>\n"));
    }

    std::unique_ptr<tarvtest::LoopDevice> area_;
};

TEST_F(PoolLVName, ParseNames)
{
    // Only iscsi_3 has a reference here. The row for iscsi_5 shows a LUN without one: the type is
    // still set and the call succeeds, but the buffer is left alone.
    Area({{"iscsi_3", "iqn.2000-01.com.example:lun3"}});
    // The name "lv" carries no number, so its path can come only from this block. For volume_12
    // the path comes from the name, although the block says /volume3.
    TARV_BLOCK *block = TARVSpaceBlockAlloc();
    block->spaceType = SPACE_TYPE_VOLUME;
    strcpy(block->szSpacePath, "/volume3");
    // A type of -7 and the text "untouched" are the values set before the call, so a row that
    // expects them shows that the call wrote nothing there. The reserved area's name succeeds
    // without writing either.
    struct Case {
        const char *lv;
        bool withBlock;
        int size;
        int result;
        int type;
        const char *buf;
        const char *logged;
    } cases[] = {
        {"lv", true, 64, 0, 1, "/volume3", nullptr},
        {"lv", false, 64, -1, -7, "untouched", "bad parameters"},
        {"volume_12", true, 64, 0, 1, "/volume12", nullptr},
        {"iscsi_3", true, 64, 0, 2, "iqn.2000-01.com.example:lun3", nullptr},
        {"iscsi_5", true, 64, 0, 2, "untouched", nullptr},
        {POOL_META_AREA_NAME, true, 64, 0, -7, "untouched", nullptr},
        {"snap_1", true, 64, -1, -7, "untouched", "Unknown lv name 'snap_1'"},
        {"volume_12", true, 0, -1, -7, "untouched", "bad parameters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lv) + (c.withBlock ? "" : " without a block"));
        // Cleared for each row, so that a message found below comes from this call.
        tarvtest::SyslogClear();
        LVM_LV_INFO lv{};
        strcpy(lv.szName, c.lv);
        POOL_LV_NAME_CTX ctx{c.withBlock ? block : nullptr, &lv, "/dev/vg1"};
        char buf[64] = "untouched";
        int type = -7;
        // The size passed is the row's, not that of buf: the last row claims 0 bytes and must be
        // refused before anything is written.
        EXPECT_EQ(TARVSpacePoolLVNameParse(&ctx, buf, c.size, &type), c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_STREQ(buf, c.buf);
        if (c.logged != nullptr) {
            EXPECT_TRUE(tarvtest::SyslogContains(c.logged));
        }
    }
    // A name that does not fit the buffer is not cut.
    LVM_LV_INFO lv{};
    strcpy(lv.szName, "volume_12");
    POOL_LV_NAME_CTX ctx{block, &lv, "/dev/vg1"};
    // "/volume12" needs ten bytes with its NUL, and there are eight.
    char small[8] = "x";
    int type = -7;
    EXPECT_EQ(TARVSpacePoolLVNameParse(&ctx, small, sizeof(small), &type), -1);
    EXPECT_EQ(TARVSpacePoolLVNameParse(nullptr, small, sizeof(small), &type), -1);
    // The checks above are EXPECTs, which do not leave the test on failure, so the block is freed
    // either way.
    TARVSpaceBlockFree(block);
}

TEST_F(PoolLVName, NamesForSpaces)
{
    // With iscsi_0 and iscsi_2 taken, the lowest free number is 1. That is why iscsi_1 is expected
    // when the proposal is null or empty.
    PoolWithLuns({"iscsi_0", "iscsi_2"});
    // lun4 already has a reference, and that decides: its row proposes lun_b and still gets
    // iscsi_4.
    Area({{"iscsi_4", "iqn.2000-01.com.example:lun4"}});
    const std::string tooLong(128, 'a');
    // A LUN needs a VG path, while the volume rows work without one. The name of a row that fails
    // is not compared.
    struct Case {
        const char *path;
        const char *vg;
        const char *proposed;
        int result;
        const char *name;
    } cases[] = {
        {"/volume7", nullptr, nullptr, 0, "volume_7"},
        {"lv", nullptr, nullptr, 0, "lv"},
        {"iqn.2000-01.com.example:lun4", "/dev/vg1", "lun_b", 0, "iscsi_4"},
        {"iqn.2000-01.com.example:lunA", "/dev/vg1", "lun_a", 0, "lun_a"},
        {"iqn.2000-01.com.example:lunA", "/dev/vg1", "", 0, "iscsi_1"},
        {"iqn.2000-01.com.example:lunA", "/dev/vg1", nullptr, 0, "iscsi_1"},
        {"iqn.2000-01.com.example:lunA", nullptr, nullptr, -1, ""},
        // Names that would leave "/dev/vg1" or that LVM refuses.
        {"iqn.2000-01.com.example:lunA", "/dev/vg1", "../x", -1, ""},
        {"iqn.2000-01.com.example:lunA", "/dev/vg1", "a/b", -1, ""},
        {"iqn.2000-01.com.example:lunA", "/dev/vg1", "-x", -1, ""},
        {"iqn.2000-01.com.example:lunA", "/dev/vg1", ".", -1, ""},
        {"iqn.2000-01.com.example:lunA", "/dev/vg1", tooLong.c_str(), -1, ""},
        {"/volume/../x", nullptr, nullptr, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + (c.proposed != nullptr ? c.proposed : "(none)"));
        POOL_LV_NAME_REQ req{c.path, c.vg, c.proposed};
        char buf[256] = "";
        EXPECT_EQ(TARVSpacePoolLVNameGet(&req, buf, sizeof(buf)), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(buf, c.name);
        }
    }
    // A proposed name of 127 characters is still a name.
    const std::string longest(127, 'a');
    POOL_LV_NAME_REQ req{"iqn.2000-01.com.example:lunA", "/dev/vg1", longest.c_str()};
    char buf[256] = "";
    EXPECT_EQ(TARVSpacePoolLVNameGet(&req, buf, sizeof(buf)), 0);
    EXPECT_EQ(buf, longest);

    // A VG path that names no pool.
    Area({});
    // vg7 gets a metadata area, but the map lists vg1 alone. The area can be opened, so the lookup
    // of the pool is what fails.
    auto other = spacetest::PoolMetaArea("/dev/vg7", {});
    tarvtest::SyslogClear();
    POOL_LV_NAME_REQ none{"iqn.2000-01.com.example:lunA", "/dev/vg7", nullptr};
    EXPECT_EQ(TARVSpacePoolLVNameGet(&none, buf, sizeof(buf)), -1);
    EXPECT_EQ(TARVSpacePoolLVNameGet(nullptr, buf, sizeof(buf)), -1);
}

TEST_F(PoolLVName, NoFreeLunName)
{
    std::vector<std::string> all;
    // Both ends are included, which makes 1000 names.
    for (int i = 0; i <= 999; ++i)
        all.push_back("iscsi_" + std::to_string(i));
    PoolWithLuns(all);
    Area({});
    // The pool is found, with every name taken.
    SPACE_INFO *pools = nullptr;
    // The list is read right below, so the test stops here if the pool is not found.
    ASSERT_EQ(SpacePoolInfoGet("/dev/vg1", &pools), 1);
    EXPECT_EQ(pools->spaceType, SPACE_TYPE_STORAGE_POOL);
    int lvs = 0;
    for (const LVM_LV_INFO *lv = pools->pVG->lvList; lv != nullptr; lv = lv->next)
        ++lvs;
    // The 1000 LUNs and volume_1.
    EXPECT_EQ(lvs, 1001);
    TARVSpaceInfoListFree(pools);
    tarvtest::SyslogClear();
    POOL_LV_NAME_REQ req{"iqn.2000-01.com.example:lunA", "/dev/vg1", nullptr};
    char buf[64] = "";
    EXPECT_EQ(TARVSpacePoolLVNameGet(&req, buf, sizeof(buf)), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("failed to get new lv name for iqn.2000-01.com.example:lunA"));
}

// The limit is 127 characters. "." and ".." are refused as whole names only, so "..x" passes, and
// a hyphen is refused only at the start, so "x-" passes. A null name is invalid rather than a
// crash.
TEST(SpaceLVName, Validity)
{
    const std::string longest(127, 'z');
    const std::string tooLong(128, 'z');
    const struct {
        const char *name;
        int valid;
    } cases[] = {
        {"volume_1", 1}, {"a+b.c-d", 1}, {longest.c_str(), 1}, {"..x", 1}, {"x-", 1},
        {"", 0},         {".", 0},       {"..", 0},            {"-x", 0},  {"a/b", 0},
        {"a b", 0},      {"ä", 0},       {tooLong.c_str(), 0}, {nullptr, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SpaceLVNameIsValid(c.name), c.valid) << (c.name != nullptr ? c.name : "NULL");
}

}  // namespace
