/*
 * Checks what the library reads back from LVM: groups with their volumes and arrays, physical
 * volumes, the volume on an array, volume UUIDs and parsed paths, and also how it runs vgchange.
 * The LvmGroups tests mostly write real metadata through LvmArrays and compare the library's lists
 * with the output of the same tools. Cases that real LVM cannot produce, or where no tool may run,
 * replace the tool with a recording program instead. Path parsing and activation need no arrays
 * and use plain tests. Output buffers are filled with a known word beforehand, so a refused call
 * can be seen to leave them alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lvm_fixture.h"
#include "tarv/error.h"
#include "tarv/lvm.h"
#include "tarv_test.h"

namespace {

using lvmtest::LvmArrays;
using lvmtest::LvSpec;
using tarvtest::InstallStandIn;

// The program whose answer decides whether the library uses LVM at all: "yes" in the fixture, "no"
// in the test without RAID support.
const char kReader[] = "/bin/get_key_value";
// The UUIDs go into the metadata as they stand, so they keep LVM's 6-4-4-4-4-4-6 form and differ
// from each other.
const char kVolumeUuid[] = "Vol001-aaaa-bbbb-cccc-dddd-eeee-ffff01";
const char kIscsiUuid[] = "Isc000-aaaa-bbbb-cccc-dddd-eeee-ffff00";
const char kOtherUuid[] = "Vol301-aaaa-bbbb-cccc-dddd-eeee-ffff31";
const char kOther2Uuid[] = "Vol302-aaaa-bbbb-cccc-dddd-eeee-ffff32";

// 32 MiB arrays carry 7 extents of 4 MiB after the metadata.
constexpr uint64_t kExtent = 4ull << 20;
// 32 MiB would be eight extents, but the metadata eats into the eighth and only whole extents
// count, which leaves 28 MiB. The figure depends on the default size in LvmArrays and the 4 MiB
// extents of CreateVG.
constexpr uint64_t kPvBytes = 7 * kExtent;

// Copies the strings, so the result outlives the list. A null list gives an empty vector, the same
// as a list without items.
std::vector<std::string> Items(TLIBSZLIST *list)
{
    std::vector<std::string> items;
    for (int i = 0; list != nullptr && i < list->nItem; ++i)
        items.push_back(TLIBCSzListGet(list, i));
    return items;
}

// Report trims only the two ends of the whole text, so inner lines still carry the tool's padding:
// "vg1\n  vg2" becomes "vg1" and "vg2". A tool that fails makes Report throw.
std::vector<std::string> ToolLines(const std::vector<std::string> &argv)
{
    std::vector<std::string> lines;
    // The added newline ends the last line. Without it find would return npos there, nl + 1 would
    // wrap to 0 and the loop would start over without end.
    std::string text = LvmArrays::Report(argv) + "\n";
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl - at);
        line.erase(0, line.find_first_not_of(' '));
        // On a line of blanks the erase before has already emptied it; npos + 1 is then 0, which
        // is a valid position, and the empty line is skipped.
        line.erase(line.find_last_not_of(' ') + 1);
        if (!line.empty())
            lines.push_back(line);
        at = nl + 1;
    }
    return lines;
}

// Searches everything logged since the last SyslogClear, so a test that relies on it clears the
// log first.
bool Logged(const std::string &text)
{
    for (const auto &m : tarvtest::SyslogMessages())
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}

// vg1 on md2 and md3 with volume_1 (after two free extents on md2) and iscsi_0 (on md3);
// vg2 on md4 without volumes.
class LvmGroups : public ::testing::Test {
protected:
    void SetUp() override { InstallStandIn(kReader, "yes\n"); }

    // Called by the test and not by SetUp, since several tests need another layout or no arrays at
    // all.
    void TwoGroups()
    {
        arrays_ = std::make_unique<LvmArrays>(std::vector<std::string>{"/dev/md2", "/dev/md3", "/dev/md4"});
        LvmArrays::CreateVG("vg1", {"/dev/md2", "/dev/md3"});
        LvmArrays::CreateVG("vg2", {"/dev/md4"});
        // The third value picks the array by its place in the CreateVG list. volume_1 covers
        // extents 2 to 4 of md2, and iscsi_0 covers extents 0 and 1 of md3.
        LvmArrays::AddLVs("vg1", {{"volume_1", kVolumeUuid, 0, 2, 3}, {"iscsi_0", kIscsiUuid, 1, 0, 2}});
    }

    std::unique_ptr<LvmArrays> arrays_;
};

TEST_F(LvmGroups, EnumReadsEveryGroupWithItsVolumesInReverseToolOrder)
{
    TwoGroups();
    const std::string uuid1 = LvmArrays::Report({"/sbin/vgs", "--noheading", "-o", "vg_uuid", "vg1"});
    const std::string uuid2 = LvmArrays::Report({"/sbin/vgs", "--noheading", "-o", "vg_uuid", "vg2"});
    // Fixes the order of the real tool first, because the checks below take the list head to be
    // the tool's last group.
    ASSERT_EQ(ToolLines({"/sbin/vgs", "--noheading", "-o", "vg_name"}), (std::vector<std::string>{"vg1", "vg2"}));

    LVM_VG_SB_LIST *list = nullptr;
    // The result is the number of groups, not a plain 0 for success.
    ASSERT_EQ(TARVLVMVGSBEnum(&list), 2);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->next, nullptr);

    LVM_VG_SB *vg2 = list->sb, *vg1 = list->next->sb;
    EXPECT_STREQ(vg2->szName, "vg2");
    EXPECT_STREQ(vg2->szPath, "/dev/vg2");
    EXPECT_EQ(vg2->szUUID, uuid2);
    EXPECT_EQ(vg2->size, kPvBytes);
    EXPECT_EQ(vg2->freeSize, kPvBytes);
    EXPECT_EQ(vg2->extentSize, kExtent);
    EXPECT_EQ(Items(vg2->pvList), (std::vector<std::string>{"/dev/md4"}));
    EXPECT_EQ(vg2->lvList, nullptr);

    EXPECT_STREQ(vg1->szName, "vg1");
    EXPECT_STREQ(vg1->szPath, "/dev/vg1");
    EXPECT_EQ(vg1->szUUID, uuid1);
    EXPECT_EQ(vg1->size, 2 * kPvBytes);
    // Two arrays give 14 extents, and the volumes use 3 + 2, so 9 extents or 36 MiB are free. The
    // two free extents before volume_1 count as well.
    EXPECT_EQ(vg1->freeSize, 2 * kPvBytes - 5 * kExtent);
    EXPECT_EQ(vg1->extentSize, kExtent);
    EXPECT_EQ(Items(vg1->pvList), (std::vector<std::string>{"/dev/md2", "/dev/md3"}));

    // The volumes keep the order the tool lists them in.
    std::vector<std::string> names;
    // Values are matched by name because the order of the volumes is the tool's choice; the
    // comparison after the loop checks that order against the tool itself.
    for (LVM_LV_INFO *lv = vg1->lvList; lv != nullptr; lv = lv->next) {
        names.push_back(lv->szName);
        EXPECT_EQ(std::string(lv->szPath), std::string("/dev/vg1/") + lv->szName);
        if (names.back() == "volume_1") {
            EXPECT_STREQ(lv->szUUID, kVolumeUuid);
            EXPECT_EQ(lv->size, 3 * kExtent);
        } else {
            EXPECT_STREQ(lv->szUUID, kIscsiUuid);
            EXPECT_EQ(lv->size, 2 * kExtent);
        }
    }
    EXPECT_EQ(names, ToolLines({"/sbin/vgs", "--noheading", "/dev/vg1", "-o", "lv_name"}));
    EXPECT_EQ(names.size(), 2u);
    // vg1 and vg2 point into this list, so it is freed only after the last check on them.
    TARVLVMVGSBListFree(list);
}

TEST_F(LvmGroups, EnumOfOneGroupsVolumesAndArrays)
{
    TwoGroups();
    LVM_LV_INFO *lvs = nullptr;
    // Returns 0 on success and not a count, unlike TARVLVMVGSBEnum; the number of volumes shows
    // only in the list.
    ASSERT_EQ(TARVLVMVGSBEnumLV("/dev/vg1", &lvs), 0);
    ASSERT_NE(lvs, nullptr);
    ASSERT_NE(lvs->next, nullptr);
    EXPECT_EQ(lvs->next->next, nullptr);
    TARVLVMLVInfoListFree(lvs);

    // A group without volumes gives none, and a group that does not exist gives none.
    for (const char *vg : {"/dev/vg2", "/dev/vg9"}) {
        // The pointer still holds the address of a freed or earlier list. Clearing it makes the
        // null check below speak for this call.
        lvs = nullptr;
        EXPECT_EQ(TARVLVMVGSBEnumLV(vg, &lvs), 0) << vg;
        EXPECT_EQ(lvs, nullptr) << vg;
    }

    // The array list is allocated by the caller before the call, whereas the volume list above
    // starts as a null pointer.
    TLIBSZLIST *pvs = TLIBCSzListAlloc(256);
    ASSERT_EQ(TARVLVMVGSBEnumPV("/dev/vg1", &pvs), 0);
    EXPECT_EQ(Items(pvs), (std::vector<std::string>{"/dev/md2", "/dev/md3"}));
    TLIBCSzListFree(pvs);
}

TEST_F(LvmGroups, EnumWithoutRaidSupportRunsNoTool)
{
    InstallStandIn(kReader, "no\n");
    // Prints a well-filled line, so if the library did run the tool, both the recorded call and
    // the result could give it away.
    auto vgs = InstallStandIn("/sbin/vgs", "  vg1|u|1B|1B|1B\n");
    LVM_VG_SB_LIST *list = nullptr;
    EXPECT_EQ(TARVLVMVGSBEnum(&list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(vgs.Calls().empty());
    EXPECT_EQ(TARVLVMIsSupport(), 0);
}

TEST_F(LvmGroups, AGroupThatReportsNoArrayFailsTheWholeEnum)
{
    // Real LVM cannot make such a group: the stand-in lists vg2 (with an array) first,
    // then vg1 without any.
    auto vgs = InstallStandIn("/sbin/vgs");
    // The shell takes the first pattern that matches, so the one for vg2's arrays must precede the
    // general pv_name one. vg2 gets md4, vg1 gets an empty answer with exit status 0, and volume
    // queries are empty for both. Any other call prints the two groups.
    vgs.Script(
        "case \"$*\" in\n"
        "  *'pv_name /dev/vg2'*) echo '  /dev/md4  ' ;;\n"
        "  *pv_name*|*lv_name*) ;;\n"
        "  *) printf '  vg2|uuid-2|1024B|0B|4194304B\\n  vg1|uuid-1|1024B|0B|4194304B\\n' ;;\n"
        "esac\n");
    LVM_VG_SB_LIST *list = nullptr;
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVLVMVGSBEnum(&list), -1);
    // vg2 was listed before the failure and had an array, yet the caller gets no partial list.
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(Logged("Failed to get pv by doing '/sbin/vgs --noheading -o pv_name /dev/vg1 2>/dev/null'"));
}

TEST_F(LvmGroups, ACommandTooLongForItsBufferRunsNothing)
{
    auto vgs = InstallStandIn("/sbin/vgs");
    auto lvs = InstallStandIn("/sbin/lvs");
    const std::string longVg = "/dev/" + std::string(35, 'v');  // 40 characters
    LVM_LV_INFO *list = nullptr;
    // Both tools are replaced, so a command cut to the buffer's length and run anyway would show
    // up among the recorded calls.
    EXPECT_EQ(TARVLVMVGSBEnumLV(longVg.c_str(), &list), -1);
    EXPECT_EQ(list, nullptr);
    const std::string longLv = "/dev/vg1/" + std::string(100, 'l');
    char out[64] = "untouched";
    EXPECT_EQ(TARVLVMLVUUIDGet(longLv.c_str(), out, sizeof(out)), -1);
    EXPECT_STREQ(out, "untouched");
    EXPECT_TRUE(vgs.Calls().empty());
    EXPECT_TRUE(lvs.Calls().empty());
}

TEST_F(LvmGroups, PhysicalVolumesWithTheirGroups)
{
    arrays_ = std::make_unique<LvmArrays>(std::vector<std::string>{"/dev/md2", "/dev/md3", "/dev/md4", "/dev/md5"});
    LvmArrays::CreateVG("vg1", {"/dev/md2", "/dev/md3"});
    // "data" is a valid LVM name outside the "vg" plus number form, and md5 below joins no group.
    // Both have an empty group path, and only the UUID and the count tell them apart.
    LvmArrays::CreateVG("data", {"/dev/md4"});
    LvmArrays::CreatePVs({"/dev/md5"});
    const std::string uuid1 = LvmArrays::Report({"/sbin/vgs", "--noheading", "-o", "vg_uuid", "vg1"});
    const std::string uuidData = LvmArrays::Report({"/sbin/vgs", "--noheading", "-o", "vg_uuid", "data"});

    LVM_PV_SB_LIST *list = nullptr;
    ASSERT_EQ(TARVLVMPVSBEnum(&list), 4);
    std::vector<std::string> paths;
    for (LVM_PV_SB_LIST *n = list; n != nullptr; n = n->next) {
        const LVM_PV_SB *pv = n->pv;
        paths.push_back(pv->szPVPath);
        SCOPED_TRACE(pv->szPVPath);
        if (paths.back() == "/dev/md2" || paths.back() == "/dev/md3") {
            EXPECT_STREQ(pv->szVGPath, "/dev/vg1");
            EXPECT_EQ(pv->szVGUUID, uuid1);
            // The count belongs to the group, so md2 and md3 each report 2.
            EXPECT_EQ(pv->pvCount, 2);
        } else if (paths.back() == "/dev/md4") {
            // Only the system's own "vg" groups get a path.
            EXPECT_STREQ(pv->szVGPath, "");
            EXPECT_EQ(pv->szVGUUID, uuidData);
            EXPECT_EQ(pv->pvCount, 1);
        } else {
            EXPECT_STREQ(pv->szVGPath, "");
            EXPECT_STREQ(pv->szVGUUID, "");
            EXPECT_EQ(pv->pvCount, 0);
        }
    }
    // The reverse of the tool's order.
    std::vector<std::string> tool = ToolLines({"/sbin/pvs", "--noheading", "-o", "pv_name"});
    // The library's list runs from the tool's last line to its first, so the tool's lines are
    // turned round before comparing.
    std::reverse(tool.begin(), tool.end());
    EXPECT_EQ(paths, tool);
    EXPECT_EQ(paths.size(), 4u);
    TARVLVMPVSBListFree(list);
}

TEST_F(LvmGroups, TheVolumeOnAnArrayIsThatArraysOwn)
{
    arrays_ = std::make_unique<LvmArrays>(
        std::vector<std::string>{"/dev/md2", "/dev/md3", "/dev/md20", "/dev/md30"});
    LvmArrays::CreateVG("vg1", {"/dev/md2", "/dev/md3"});
    LvmArrays::CreateVG("vg3", {"/dev/md20", "/dev/md30"});
    // md2's volume starts after two free extents, so its free segment is listed first;
    // md3 holds nothing, while md30, whose name begins with "/dev/md3", holds a volume.
    LvmArrays::AddLVs("vg1", {{"volume_1", kVolumeUuid, 0, 2, 3}});
    // volume_1 exists in both groups, so only the group part of the path shows whether md2 and
    // md20 were mixed up.
    LvmArrays::AddLVs("vg3", {{"volume_1", kOtherUuid, 0, 0, 2}, {"volume_2", kOther2Uuid, 1, 0, 2}});

    struct Case {
        const char *pv;
        int rc;
        const char *path;
    } cases[] = {
        {"/dev/md2", 0, "/dev/vg1/volume_1"},
        {"/dev/md20", 0, "/dev/vg3/volume_1"},
        {"/dev/md30", 0, "/dev/vg3/volume_2"},
        {"/dev/md3", -1, "untouched"},
        {"/dev/md", -1, "untouched"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pv);
        // Filled anew for each case, so that "untouched" after a failure cannot come from an
        // earlier round.
        char out[64] = "untouched";
        EXPECT_EQ(TARVLVMGetLvpath(c.pv, out, sizeof(out)), c.rc);
        EXPECT_STREQ(out, c.path);
    }
    // The path must fit the caller's buffer whole.
    char small[17] = "untouched";
    // "/dev/vg1/volume_1" has 17 characters and needs 18 bytes with its terminator, one more than
    // this buffer has.
    EXPECT_EQ(TARVLVMGetLvpath("/dev/md2", small, sizeof(small)), -1);
    EXPECT_STREQ(small, "untouched");
    EXPECT_EQ(TARVLVMGetLvpath(nullptr, small, sizeof(small)), -1);
}

TEST_F(LvmGroups, UuidOfAVolume)
{
    TwoGroups();
    char out[64] = "untouched";
    ASSERT_EQ(TARVLVMLVUUIDGet("/dev/vg1/volume_1", out, sizeof(out)), 0);
    EXPECT_STREQ(out, kVolumeUuid);

    strcpy(out, "untouched");
    // An unknown volume is no error: the call returns 0 and leaves the buffer as it was. A caller
    // has to set the buffer beforehand to notice that nothing was found.
    EXPECT_EQ(TARVLVMLVUUIDGet("/dev/vg1/volume_9", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "untouched");

    // A UUID that does not fit is refused whole.
    char small[8] = "keep";
    // The UUID is 38 characters long, 32 letters and digits and 6 dashes, so it needs 39 bytes.
    EXPECT_EQ(TARVLVMLVUUIDGet("/dev/vg1/volume_1", small, sizeof(small)), -1);
    EXPECT_STREQ(small, "keep");

    // A size of 0 counts as a bad argument and sets the error code.
    EXPECT_EQ(TARVLVMLVUUIDGet("/dev/vg1/volume_1", out, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// A valid path is "/dev/vg", digits, and optionally a slash with a volume name. The refused ones
// have another prefix, no digits, a letter after the digits, or a sign that a plain number
// conversion would accept.
TEST(LvmPathParse, GroupAndVolumePaths)
{
    struct Case {
        const char *path;
        int rc;
        int number;
        const char *name, *vgPath, *lv;
    } cases[] = {
        {"/dev/vg2", 0, 2, "vg2", "/dev/vg2", ""},
        {"/dev/vg2/volume_1", 0, 2, "vg2", "/dev/vg2", "volume_1"},
        {"/dev/vg10/iscsi_3", 0, 10, "vg10", "/dev/vg10", "iscsi_3"},
        {"/dev/md2", -1, 0, "", "", ""},
        {"/dev/vgx", -1, 0, "", "", ""},
        {"/dev/vg2x", -1, 0, "", "", ""},
        {"/dev/vg-1", -1, 0, "", "", ""},
        {"", -1, 0, "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        LVM_VG_PATH out{};
        // Cleared for each case, so the message found below was logged for this path and not for
        // an earlier one.
        tarvtest::SyslogClear();
        EXPECT_EQ(TARVLVMPathParse(c.path, &out), c.rc);
        // For a refused path the expected values are zero and empty, so the structure must come
        // back as it was initialised.
        EXPECT_EQ(out.number, c.number);
        EXPECT_STREQ(out.szVGName, c.name);
        EXPECT_STREQ(out.szVGPath, c.vgPath);
        EXPECT_STREQ(out.szLVName, c.lv);
        if (c.rc != 0) {
            EXPECT_TRUE(Logged(std::string("Unsupported vg path: ") + c.path));
        }
    }
    // An LV name longer than its field is refused, not cut.
    const std::string longLv = "/dev/vg1/" + std::string(257, 'l');
    LVM_VG_PATH out{};
    EXPECT_EQ(TARVLVMPathParse(longLv.c_str(), &out), -1);
    EXPECT_EQ(TARVLVMPathParse(nullptr, &out), -1);
    EXPECT_EQ(TARVLVMPathParse("/dev/vg1", nullptr), -1);
}

TEST(LvmActivation, RunsTheToolWithTheGroupAsOneArgument)
{
    auto vgchange = InstallStandIn("/sbin/vgchange");
    EXPECT_EQ(TARVLVMVGActivate("/dev/vg1"), 0);
    EXPECT_EQ(TARVLVMVGDeactivate("/dev/vg1"), 0);
    EXPECT_EQ(TARVLVMVGActivate("/dev/vg2; touch /tmp/ran"), 0);
    EXPECT_EQ(vgchange.CommandLines(),
              (std::vector<std::string>{"-ay /dev/vg1", "-an /dev/vg1", "-ay /dev/vg2; touch /tmp/ran"}));
    // The joined command line reads the same whether the text was one argument or several. Three
    // entries, the program, the option and the group, show that it was not split.
    EXPECT_EQ(vgchange.Calls().at(2).argv.size(), 3u);
    EXPECT_FALSE(tarvtest::Exists("/tmp/ran"));
}

TEST(LvmActivation, AFailedToolFailsAndNoGroupRunsNothing)
{
    auto vgchange = InstallStandIn("/sbin/vgchange", "", 5);
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVLVMVGActivate("/dev/vg1"), -1);
    EXPECT_TRUE(Logged("Failed to do '/sbin/vgchange -ay /dev/vg1 > /dev/null 2>&1'"));
    EXPECT_EQ(TARVLVMVGDeactivate("/dev/vg1"), -1);
    EXPECT_TRUE(Logged("Failed to do '/sbin/vgchange -an /dev/vg1 > /dev/null 2>&1'"));

    // A tool killed by a signal has failed too.
    vgchange.Script("kill -KILL $$");
    EXPECT_EQ(TARVLVMVGActivate("/dev/vg1"), -1);
    // The calls made so far are counted here, so the check at the end sees only what the loop
    // adds.
    const size_t ran = vgchange.Calls().size();

    // Without a group the tool would act on every group of the appliance.
    vgchange.Answer("", 0);
    for (const char *vg : {static_cast<const char *>(nullptr), ""}) {
        // Resets the code, or the second round would pass on the error left by the first.
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVLVMVGActivate(vg), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(TARVLVMVGDeactivate(vg), -1);
    }
    EXPECT_EQ(vgchange.Calls().size(), ran);
}

}  // namespace
