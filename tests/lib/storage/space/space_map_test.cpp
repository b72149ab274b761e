/*
 * Checks how TARVSpaceMapFileParse turns a map file into a list of spaces and what it does with
 * damaged input. A test writes the map file, either whole or through ParseSpaces, then checks the
 * returned count, the list and, for bad input, the log. The parser returns the number of spaces
 * kept, 0 for a missing or empty map and -1 for a file it refuses. The fixture frees list_ at the
 * end, so a test that parses more than once has to free the earlier list itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "space/space_internal.h"
#include "tarv/error.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace {

using tarvtest::SyslogContains;

// A pool of two arrays with two volumes and a LUN, a plain md volume, a LUN on an array
// without a VG, an SSD cache and unused space, as the map writer lays them out.
const char kMap[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<spaces>\n"
    "\t<space path=\"/dev/vg1\" reference=\"@storage_pool\" >\n"
    "\t\t<device>\n"
    "\t\t\t<lvm path=\"/dev/vg1\" uuid=\"VgUuid-1\" designed_pv_counts=\"2\" status=\"normal\" "
    "total_size=\"4000000000\" free_size=\"1000\" pe_size=\"4194304\">\n"
    "\t\t\t\t<raids>\n"
    "\t\t\t\t\t<raid path=\"/dev/md2\" uuid=\"u-md2\" level=\"raid5+spare\" version=\"1.2\">\n"
    "\t\t\t\t\t\t<disks>\n"
    "\t\t\t\t\t\t\t<disk status=\"normal\" dev_path=\"/dev/sda3\" model=\"M\" serial=\"S\" "
    "partition_version=\"8\" slot=\"0\">\n"
    "\t\t\t\t\t\t\t</disk>\n"
    "\t\t\t\t\t\t</disks>\n"
    "\t\t\t\t\t</raid>\n"
    "\t\t\t\t\t<raid path=\"/dev/md3\" uuid=\"u-md3\" level=\"raid10\" version=\"1.2\">\n"
    "\t\t\t\t\t</raid>\n"
    "\t\t\t\t</raids>\n"
    "\t\t\t</lvm>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<volumes>\n"
    "\t\t\t\t<volume path=\"/volume1\" dev_path=\"/dev/vg1/volume_1\">\n"
    "\t\t\t\t</volume>\n"
    "\t\t\t\t<volume path=\"/volume2\" dev_path=\"/dev/vg1/volume_2\">\n"
    "\t\t\t\t</volume>\n"
    "\t\t\t</volumes>\n"
    "\t\t\t<iscsitrgs>\n"
    "\t\t\t\t<iscsitrg path=\"iSCSI_a&amp;b\" dev_path=\"/dev/vg1/iscsi_0\">\n"
    "\t\t\t\t</iscsitrg>\n"
    "\t\t\t</iscsitrgs>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "\t<space path=\"/dev/md4\" reference=\"/volume3\" >\n"
    "\t\t<device>\n"
    "\t\t\t<raid path=\"/dev/md4\" uuid=\"u-md4\" level=\"raid1\" version=\"1.2\">\n"
    "\t\t\t</raid>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<volume path=\"/volume3\" dev_path=\"/dev/md4\">\n"
    "\t\t\t</volume>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "\t<space path=\"/dev/md5\" reference=\"iSCSI_5\" >\n"
    "\t\t<device>\n"
    "\t\t\t<raid path=\"/dev/md5\" uuid=\"u-md5\" level=\"raid6\" version=\"1.2\">\n"
    "\t\t\t</raid>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<iscsitrg path=\"iSCSI_5\" dev_path=\"/dev/md5\">\n"
    "\t\t\t</iscsitrg>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "\t<space path=\"/dev/md6\" reference=\"@ssd_cache:VgUuid-1\" >\n"
    "\t\t<device>\n"
    "\t\t\t<raid path=\"/dev/md6\" uuid=\"u-md6\" level=\"raid0\" version=\"1.2\">\n"
    "\t\t\t</raid>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "\t<space path=\"/dev/sdd3\" reference=\"@unused\" >\n"
    "\t\t<device>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "</spaces>\n";

// Paths in list order, so a comparison also checks the order of the arrays. A null list gives an
// empty vector.
std::vector<std::string> RaidPaths(const RAID_LIST *list)
{
    std::vector<std::string> out;
    for (; list != nullptr; list = list->next)
        out.push_back(list->pInfo->szPath);
    return out;
}

// The null check is part of the loop condition, so a list that was never filled compares equal to
// an empty vector.
std::vector<std::string> Items(TLIBSZLIST *list)
{
    std::vector<std::string> out;
    for (int i = 0; list != nullptr && i < list->nItem; ++i)
        out.push_back(TLIBCSzListGet(list, i));
    return out;
}

// Owns the list that a test parses and clears the log before each test, so that a message found
// later was written by that test.
class SpaceMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::MakeDirs("/tmp/space");
        tarvtest::SyslogClear();
    }
    void TearDown() override { TARVSpaceInfoListFree(list_); }

    // Parses a map of one space element (and what the test adds around it).
    int ParseSpaces(const std::string &body)
    {
        // The body is inserted as it is, without escaping, so a test can pass broken or unusual
        // elements. The result is that of the parser: a count, or -1.
        tarvtest::WriteFile(SPACE_MAP_FILE,
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" + body + "</spaces>\n");
        return TARVSpaceMapFileParse(SPACE_MAP_FILE, &list_);
    }

    SPACE_INFO *list_ = nullptr;
};

TEST_F(SpaceMap, ReadsEveryKindOfSpace)
{
    tarvtest::WriteFile(SPACE_MAP_FILE, kMap);
    // One count for each space element. The two volumes and the LUN of the pool are not counted on
    // their own.
    ASSERT_EQ(TARVSpaceMapFileParse(SPACE_MAP_FILE, &list_), 5);

    // The list keeps the order of the file, so the pool comes first and the other four follow it.
    SPACE_INFO *pool = list_;
    EXPECT_EQ(pool->spaceType, SPACE_TYPE_STORAGE_POOL);
    EXPECT_STREQ(pool->szDevPath, "/dev/vg1");
    EXPECT_STREQ(pool->szPoolPath, "/dev/vg1");
    EXPECT_STREQ(pool->szRefPath, "@storage_pool");
    const LVM_VG_INFO *vg = pool->pVG;
    ASSERT_NE(vg, nullptr);
    // The map has no attribute for the name: "vg1" is the last part of "/dev/vg1".
    EXPECT_STREQ(vg->szName, "vg1");
    EXPECT_STREQ(vg->szPath, "/dev/vg1");
    EXPECT_STREQ(vg->szUUID, "VgUuid-1");
    EXPECT_EQ(vg->designedPVs, 2);
    EXPECT_EQ(vg->blNormal, 1);
    // 4000000000 is above 2147483647, the largest signed 32-bit number, so a parser that read
    // sizes into an int would fail here.
    EXPECT_EQ(vg->totalSize, 4000000000u);
    EXPECT_EQ(vg->freeSize, 1000u);
    EXPECT_EQ(vg->extentSize, 4194304u);
    EXPECT_EQ(RaidPaths(pool->pRaidList), (std::vector<std::string>{"/dev/md2", "/dev/md3"}));
    // The physical volumes of the group are its arrays: the map has no list of its own for them,
    // so the same paths are expected in both places.
    EXPECT_EQ(Items(vg->pvList), RaidPaths(pool->pRaidList));
    // The text in the map is "raid5+spare"; what follows the level does not change it.
    EXPECT_EQ(pool->pRaidList->pInfo->level, RAID_LEVEL_RAID5);
    EXPECT_STREQ(pool->pRaidList->pInfo->szUUID, "u-md2");
    EXPECT_EQ(pool->pRaidList->next->pInfo->level, RAID_LEVEL_RAID10);

    // Of these fields the map holds only the device path and the reference. The LV name and the
    // device mapper path are derived: "/dev/vg1/volume_1" gives "volume_1" and
    // "/dev/mapper/vg1-volume_1".
    struct Lv {
        int type;
        std::string name, path, dm, ref;
        bool operator==(const Lv &) const = default;
    };
    std::vector<Lv> lvs;
    for (const LVM_LV_INFO *lv = vg->lvList; lv != nullptr; lv = lv->next)
        lvs.push_back({lv->type, lv->szName, lv->szPath, lv->szDmPath, lv->szRefPath});
    // The volumes come before the LUN as in the file, with type 1 against 2, and the "&amp;" in
    // the LUN's reference is read as "&".
    EXPECT_EQ(lvs, (std::vector<Lv>{
                       {1, "volume_1", "/dev/vg1/volume_1", "/dev/mapper/vg1-volume_1", "/volume1"},
                       {1, "volume_2", "/dev/vg1/volume_2", "/dev/mapper/vg1-volume_2", "/volume2"},
                       {2, "iscsi_0", "/dev/vg1/iscsi_0", "/dev/mapper/vg1-iscsi_0", "iSCSI_a&b"},
                   }));

    struct Simple {
        int type;
        std::string dev, ref, pool, raid;
        int level;
        bool operator==(const Simple &) const = default;
    };
    std::vector<Simple> rest;
    for (SPACE_INFO *s = pool->next; s != nullptr; s = s->next) {
        EXPECT_EQ(s->pVG, nullptr) << s->szDevPath;
        // A space without arrays is recorded with an empty UUID and level -1. Zero would not do as
        // the mark, because it is the level of an array whose text is unknown.
        const RAID_INFO *r = s->pRaidList != nullptr ? s->pRaidList->pInfo : nullptr;
        rest.push_back({s->spaceType, s->szDevPath, s->szRefPath, s->szPoolPath, r ? r->szUUID : "",
                        r ? r->level : -1});
    }
    // "@ssd_cache:VgUuid-1" is reduced to the UUID, while "@unused" stays whole. A space without a
    // VG has its own device as the pool path.
    EXPECT_EQ(rest, (std::vector<Simple>{
                        {SPACE_TYPE_VOLUME, "/dev/md4", "/volume3", "/dev/md4", "u-md4", RAID_LEVEL_RAID1},
                        {SPACE_TYPE_ISCSI_LUN, "/dev/md5", "iSCSI_5", "/dev/md5", "u-md5", RAID_LEVEL_RAID6},
                        {SPACE_TYPE_SSD_CACHE, "/dev/md6", "VgUuid-1", "/dev/md6", "u-md6", RAID_LEVEL_RAID0},
                        {SPACE_TYPE_UNUSED, "/dev/sdd3", "@unused", "/dev/sdd3", "", -1},
                    }));
}

// "raid10" also begins with "raid1", so a comparison by prefix has to try the longer name first.
// The case is here to catch a change of that order.
TEST_F(SpaceMap, LevelsByPrefix)
{
    const struct {
        const char *text;
        int level;
    } cases[] = {{"raid5+spare", RAID_LEVEL_RAID5}, {"raid10", RAID_LEVEL_RAID10}, {"raid1", RAID_LEVEL_RAID1},
                 {"raid6+spare", RAID_LEVEL_RAID6}, {"linear", RAID_LEVEL_LINEAR}, {"bogus", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TARVSpaceInfoListFree(list_);
        list_ = nullptr;
        // Cleared in each round, otherwise a message from an earlier case could satisfy or break
        // the check at the end of the loop.
        tarvtest::SyslogClear();
        ASSERT_EQ(ParseSpaces(std::string("\t<space path=\"/dev/md2\" reference=\"/volume1\" >\n\t\t<device>\n"
                                          "\t\t\t<raid path=\"/dev/md2\" uuid=\"u\" level=\"") +
                              c.text + "\" version=\"1.2\">\n\t\t\t</raid>\n\t\t</device>\n\t</space>\n"),
                  1);
        ASSERT_NE(list_->pRaidList, nullptr);
        EXPECT_EQ(list_->pRaidList->pInfo->level, c.level);
        // The message has to appear for the unknown level and for no other. The array itself stays
        // in the list with level 0.
        EXPECT_EQ(SyslogContains("bad parameters: raid_level='bogus'"), c.level == 0);
    }
}

// Five spaces are written and four come back. Each has one fault, and the checks show how far it
// reaches: an attribute can cost an array, a VG or a volume, but only a device path that is too
// long costs the space.
TEST_F(SpaceMap, BadElementsCostOnlyThemselves)
{
    // With "/dev/" in front this makes a path of 205 characters, used once for a space and once
    // for an array.
    const std::string longPath(200, 'x');
    ASSERT_EQ(ParseSpaces(
                  // An unknown lvm attribute: no VG, and its arrays are not read.
                  "\t<space path=\"/dev/vg1\" reference=\"@storage_pool\" >\n\t\t<device>\n"
                  "\t\t\t<lvm path=\"/dev/vg1\" colour=\"red\">\n\t\t\t\t<raids>\n"
                  "\t\t\t\t\t<raid path=\"/dev/md2\" uuid=\"u\" level=\"raid5\" version=\"1.2\">\n"
                  "\t\t\t\t\t</raid>\n\t\t\t\t</raids>\n\t\t\t</lvm>\n\t\t</device>\n\t</space>\n"
                  // A pool's volume before its device element.
                  "\t<space path=\"/dev/vg2\" reference=\"@storage_pool\" >\n\t\t<reference>\n\t\t\t<volumes>\n"
                  "\t\t\t\t<volume path=\"/volume4\" dev_path=\"/dev/vg2/volume_4\">\n\t\t\t\t</volume>\n"
                  "\t\t\t</volumes>\n\t\t</reference>\n\t\t<device>\n"
                  "\t\t\t<lvm path=\"/dev/vg2\" uuid=\"u2\">\n\t\t\t</lvm>\n\t\t</device>\n\t</space>\n"
                  // A pool volume whose dev_path names no LV, an array with an unknown attribute.
                  "\t<space path=\"/dev/vg3\" reference=\"@storage_pool\" >\n\t\t<device>\n"
                  "\t\t\t<lvm path=\"/dev/vg3\" uuid=\"u3\">\n\t\t\t\t<raids>\n"
                  "\t\t\t\t\t<raid path=\"/dev/md7\" size=\"9\">\n\t\t\t\t\t</raid>\n"
                  "\t\t\t\t</raids>\n\t\t\t</lvm>\n\t\t</device>\n\t\t<reference>\n\t\t\t<volumes>\n"
                  "\t\t\t\t<volume path=\"/volume5\" dev_path=\"volume_5\">\n\t\t\t\t</volume>\n"
                  "\t\t\t</volumes>\n\t\t</reference>\n\t</space>\n"
                  // A device path too long for its field drops that space.
                  "\t<space path=\"/dev/" + longPath + "\" reference=\"/volume9\" >\n\t</space>\n"
                  // An array path too long drops that array.
                  "\t<space path=\"/dev/md8\" reference=\"/volume8\" >\n\t\t<device>\n"
                  "\t\t\t<raid path=\"/dev/" + longPath + "\" uuid=\"u\" level=\"raid1\">\n"
                  "\t\t\t</raid>\n\t\t</device>\n\t</space>\n"),
              4);
    // The space with the long path left no gap in the list: md8 directly follows vg3.
    SPACE_INFO *noVg = list_, *early = noVg->next, *noLvPath = early->next, *md8 = noLvPath->next;
    EXPECT_EQ(noVg->pVG, nullptr);
    EXPECT_EQ(noVg->pRaidList, nullptr);
    EXPECT_TRUE(SyslogContains("Unknown attr: 'colour'"));

    // The VG itself is read although it comes late. Its volume is lost because there was no VG yet
    // to hang it on when the reference was read.
    ASSERT_NE(early->pVG, nullptr);
    EXPECT_EQ(early->pVG->lvList, nullptr);
    EXPECT_TRUE(SyslogContains("<reference> SHOULD not be in front of <devices>"));

    // Two separate faults in one space: the array goes because of its unknown attribute, the
    // volume because "volume_5" is no path of the form /dev/group/volume. The VG survives both.
    ASSERT_NE(noLvPath->pVG, nullptr);
    EXPECT_EQ(noLvPath->pVG->lvList, nullptr);
    EXPECT_EQ(noLvPath->pRaidList, nullptr);
    EXPECT_TRUE(SyslogContains("not lv path: volume_5"));
    EXPECT_TRUE(SyslogContains("Unknown attr: 'size'"));

    EXPECT_STREQ(md8->szDevPath, "/dev/md8");
    EXPECT_EQ(md8->pRaidList, nullptr);
    // The space and the array both exceed the length of a path, and one message is enough for this
    // check. The count of 4 and the empty array list of md8 show that both were dropped.
    EXPECT_TRUE(SyslogContains("Too long attr: 'path'"));
}

TEST_F(SpaceMap, WholeFileOutcomes)
{
    // A value that no parse would produce, to show that a missing file returns 0 without touching
    // the output pointer. It has to be set back to null below, before TearDown would try to free
    // it.
    list_ = reinterpret_cast<SPACE_INFO *>(0x1);  // must stay as it is
    EXPECT_EQ(TARVSpaceMapFileParse("/tmp/space/none.xml", &list_), 0);
    EXPECT_EQ(list_, reinterpret_cast<SPACE_INFO *>(0x1));
    list_ = nullptr;

    // This file does not exist either, but the result is -1 and not 0, so the name is judged
    // before the file is looked for.
    EXPECT_EQ(TARVSpaceMapFileParse("/tmp/space/space_mapping.txt", &list_), -1);
    EXPECT_EQ(TARVSpaceMapFileParse(nullptr, &list_), -1);
    EXPECT_TRUE(SyslogContains("Bad parameters"));

    // Well-formed XML with the wrong root is refused as a whole, unlike the faults inside a space,
    // which cost only that element.
    tarvtest::WriteFile(SPACE_MAP_FILE, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spacez>\n</spacez>\n");
    EXPECT_EQ(TARVSpaceMapFileParse(SPACE_MAP_FILE, &list_), -1);
    EXPECT_TRUE(SyslogContains("Bad root tag name spacez"));

    // Broken in two ways: a bare "&" in a value, and a space element that is never closed.
    tarvtest::WriteFile(SPACE_MAP_FILE, "<spaces>\n\t<space path=\"/dev/md2\" reference=\"a&b\" >\n");
    EXPECT_EQ(TARVSpaceMapFileParse(SPACE_MAP_FILE, &list_), -1);
    EXPECT_TRUE(SyslogContains("Failed to parse " SPACE_MAP_FILE));

    // A valid map without spaces also returns 0, like a missing file, and leaves the list null.
    EXPECT_EQ(ParseSpaces(""), 0);
    EXPECT_EQ(list_, nullptr);
}

// An external entity would read another file into the map: such a map is refused.
TEST_F(SpaceMap, EntitiesAreNotSubstituted)
{
    // The file exists and can be read, so the refusal below is not owed to a missing target.
    tarvtest::WriteFile("/tmp/secret", "SECRET");
    tarvtest::WriteFile(SPACE_MAP_FILE,
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<!DOCTYPE spaces [<!ENTITY x SYSTEM \"file:///tmp/secret\">]>\n"
                        "<spaces>\n\t<space path=\"/dev/md2\" reference=\"/volume1\" >\n"
                        "\t\t<reference>\n\t\t\t<volume path=\"&x;\" dev_path=\"/dev/md2\">\n"
                        "\t\t\t</volume>\n\t\t</reference>\n\t</space>\n</spaces>\n");
    // The whole map is refused. XML itself does not allow a reference to an external entity inside
    // an attribute value, so the document is not well formed.
    EXPECT_EQ(TARVSpaceMapFileParse(SPACE_MAP_FILE, &list_), -1);
    EXPECT_EQ(list_, nullptr);
}

TEST_F(SpaceMap, EscapedValuesReadBackAsWritten)
{
    const char kRef[] = "a&b\"c<d>";
    const std::string esc = tarv::space::MapAttrEscape(kRef);
    // Each character is replaced once: the "&" that starts "&quot;" or "&lt;" is not escaped
    // again. ">" is replaced as well.
    EXPECT_EQ(esc, "a&amp;b&quot;c&lt;d&gt;");
    // A value without reserved characters comes back unchanged, slash included.
    EXPECT_EQ(tarv::space::MapAttrEscape("/volume1"), "/volume1");
    char line[512];
    // Same layout as the opening line of a space in kMap, with the escaped value put in as plain
    // text.
    snprintf(line, sizeof(line), "\t<space path=\"%s\" reference=\"%s\" >\n", "/dev/md2", esc.c_str());
    ASSERT_EQ(ParseSpaces(std::string(line) + "\t</space>\n"), 1);
    // The space has no child elements, so the type can only come from the reference: it is neither
    // a path like "/volume1" nor one of the words that begin with "@".
    EXPECT_EQ(list_->spaceType, SPACE_TYPE_ISCSI_LUN);
    EXPECT_STREQ(list_->szRefPath, kRef);
}

}  // namespace
