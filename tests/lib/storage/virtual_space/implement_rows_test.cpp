#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/ha.h"
#include "tarv/halib.h"
#include "tarv/space.h"
#include "tarv/space_snapshot_origin.h"
#include "tarv/virtual_space.h"
#include "tarv/virtual_space_implement.h"
#include "tarv_test.h"

namespace {

using tarvtest::ReadFile;
using tarvtest::WriteFile;

constexpr char kHaLog[] = "/tmp/ha_standin.log";

// The library's space calls, without its loading and set-up.
std::vector<std::string> HaCalls()
{
    std::vector<std::string> lines;
    std::istringstream in(tarvtest::Exists(kHaLog) ? ReadFile(kHaLog) : "");
    // Each kept line is cut after the first space that follows ioprio=, so "x ioprio=4
    // TARVHASpaceCreate a" becomes "TARVHASpaceCreate a". Without that mark the position wraps
    // round to 0 and the whole line is kept.
    for (std::string line; std::getline(in, line);)
        if (line.find(" TARVHASpace") != std::string::npos || line.find(" TARVDrbd") != std::string::npos)
            lines.push_back(line.substr(line.find(' ', line.find("ioprio=")) + 1));
    return lines;
}

// Supplies a volume at /volume1 on the partition /dev/sdb3, with the syslog and the error code
// cleared, so that what a test finds there is its own doing.
class VspaceRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        space_ = TARVSpaceInfoAlloc();
        space_->spaceType = SPACE_TYPE_VOLUME;
        space_->deviceType = SPACE_DEVICE_DISK;
        snprintf(space_->szRefPath, sizeof(space_->szRefPath), "/volume1");
        snprintf(space_->szDevPath, sizeof(space_->szDevPath), "/dev/sdb3");
        snprintf(space_->szPoolPath, sizeof(space_->szPoolPath), "/dev/sdb3");
        tarvtest::SyslogClear();
        TLIBCErrSetCode(0);
    }
    void TearDown() override { TARVSpaceInfoListFree(space_); }

    // Makes high availability look installed and running: the library is put in place, the
    // not-running mark removed and the running mark written. Called only by the test that needs
    // it, so the others run without this set-up.
    static void HaLibrary()
    {
        tarvtest::MakeDirs("/usr/tarv/tarvha/lib");
        WriteFile(TARV_HA_LIB_PATH, ReadFile(std::string(TARV_SHIM_DIR) + "/libshim_ha_standin.so"), 0755);
        tarvtest::RemoveAll(TARV_HA_NOT_RUNNING_MARK);
        WriteFile(TARV_HA_RUNNING_MARK, "");
    }

    SPACE_INFO *space_ = nullptr;
};

// The index is the order of the layers: 0 is high availability, 1 the snapshot origin, 2 the flash
// cache. A null entry is an operation that the row does not have, such as Change in the first and
// Resize in the third.
TEST_F(VspaceRows, TheRowsCarryTheirOperations)
{
    const VIRTUAL_SPACE_IMPLEMENT *t = TARVVirtualSpaceImplementTable();
    EXPECT_EQ(t[0].Create, HA_Create);
    EXPECT_EQ(t[0].Unload, HA_UnLoad);
    EXPECT_EQ(t[0].Change, nullptr);
    EXPECT_EQ(t[0].Resize, HA_Resize);
    EXPECT_EQ(t[1].Load, SnapshotOrg_Load);
    EXPECT_EQ(t[1].Resize, SnapshotOrg_Resize);
    EXPECT_EQ(t[1].IsEnabled, SnapshotOrg_IsEnabled);
    EXPECT_EQ(t[2].Delete, FlashCache_Delete);
    EXPECT_EQ(t[2].Change, FlashCache_Change);
    EXPECT_EQ(t[2].Resize, nullptr);
    EXPECT_EQ(t[2].Spare, FlashCache_Spare);
}

// High availability takes volumes and LUNs, the snapshot origin takes volumes but not LUNs. No
// configuration is passed in any case, and a null input counts as unsupported.
TEST_F(VspaceRows, WhichSpacesEachLayerSupports)
{
    struct Case {
        const char *row;
        int (*fn)(VSPACE_SUPPORT_INPUT *);
        int spaceType;
        int expected;
    };
    for (const Case &c : {
             Case{"HA", HA_IsSupportSpace, SPACE_TYPE_VOLUME, 1},
             Case{"HA", HA_IsSupportSpace, SPACE_TYPE_ISCSI_LUN, 1},
             Case{"HA", HA_IsSupportSpace, SPACE_TYPE_STORAGE_POOL, 0},
             Case{"HA", HA_IsSupportSpace, SPACE_TYPE_SSD_CACHE, 0},
             Case{"SNAPSHOT_ORG", SnapshotOrg_IsSupportSpace, SPACE_TYPE_VOLUME, 1},
             Case{"SNAPSHOT_ORG", SnapshotOrg_IsSupportSpace, SPACE_TYPE_ISCSI_LUN, 0},
             Case{"SNAPSHOT_ORG", SnapshotOrg_IsSupportSpace, SPACE_TYPE_UNUSED, 0},
         }) {
        SCOPED_TRACE(std::string(c.row) + " type " + std::to_string(c.spaceType));
        VSPACE_SUPPORT_INPUT in{c.spaceType, nullptr, VSPACE_ACTION_CREATE, 1};
        EXPECT_EQ(c.fn(&in), c.expected);
    }
    EXPECT_EQ(HA_IsSupportSpace(nullptr), 0);
    EXPECT_EQ(SnapshotOrg_IsSupportSpace(nullptr), 0);
}

// Two files must both say yes, in either case of letters: the model's defaults and the user's
// configuration. A key that is absent counts as no.
TEST_F(VspaceRows, SnapshotOriginIsEnabledByTheModelAndTheSetting)
{
    struct Case {
        const char *name;
        const char *defaults;
        const char *conf;
        int expected;
    };
    for (const Case &c : {
             Case{"both yes", "supportsnapshot=\"yes\"\n", "enable_snapshot_origin=\"yes\"\n", 1},
             Case{"both YES", "supportsnapshot=\"YES\"\n", "enable_snapshot_origin=\"YES\"\n", 1},
             Case{"setting no", "supportsnapshot=\"yes\"\n", "enable_snapshot_origin=\"no\"\n", 0},
             Case{"setting absent", "supportsnapshot=\"yes\"\n", "other=\"yes\"\n", 0},
             Case{"model absent", "other=\"yes\"\n", "enable_snapshot_origin=\"yes\"\n", 0},
         }) {
        SCOPED_TRACE(c.name);
        WriteFile(TLIB_INFO_DEFAULTS_CONF, c.defaults);
        WriteFile(TLIB_INFO_CONF, c.conf);
        EXPECT_EQ(SnapshotOrg_IsEnabled(), c.expected);
    }
}

TEST_F(VspaceRows, HighAvailabilityRowThroughItsLibrary)
{
    HaLibrary();
    char out[VSPACE_DEV_LEN] = "";
    VSPACE_LOAD_INPUT in{"/dev/vg1/lv", space_, nullptr};
    {
        SCOPED_TRACE("created: the replicated device's name");
        ASSERT_EQ(HA_Create(&in, out), 0);
        // The name fills the buffer up to its last byte, which checks that the terminator still
        // fits at the longest length.
        EXPECT_EQ(std::string(out), std::string(VSPACE_DEV_LEN - 1, 'd'));
        const auto calls = HaCalls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_NE(calls[0].find("TARVHASpaceCreate"), std::string::npos);
        EXPECT_NE(calls[0].find(" /dev/vg1/lv"), std::string::npos);
        EXPECT_NE(calls[1].find("TARVDrbdNameGet"), std::string::npos);
    }
    {
        SCOPED_TRACE("a failing create asks for no name");
        unlink(kHaLog);
        setenv("HA_STANDIN_SPACE", "-1", 1);
        // The step before left a full name in the buffer; it is emptied so that the check below
        // shows the failed create wrote nothing.
        out[0] = '\0';
        EXPECT_EQ(HA_Create(&in, out), -1);
        // Unset before the checks, because a failed ASSERT leaves the test at once and would carry
        // the setting along.
        unsetenv("HA_STANDIN_SPACE");
        const auto calls = HaCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_NE(calls[0].find("TARVHASpaceCreate"), std::string::npos);
        EXPECT_STREQ(out, "");
        EXPECT_TRUE(tarvtest::SyslogContains("failed to create drbd /dev/sdb3"));
    }
    {
        SCOPED_TRACE("bad input");
        unlink(kHaLog);
        VSPACE_LOAD_INPUT noSpace{"/dev/vg1/lv", nullptr, nullptr};
        VSPACE_LOAD_INPUT noDev{nullptr, space_, nullptr};
        // Create and load share the same rules for their input. The error code is cleared between
        // the calls so that one refusal cannot vouch for the next.
        for (auto fn : {HA_Create, HA_Load}) {
            TLIBCErrSetCode(0);
            EXPECT_EQ(fn(nullptr, out), -1);
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
            TLIBCErrSetCode(0);
            EXPECT_EQ(fn(&noSpace, out), -1);
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
            EXPECT_EQ(fn(&noDev, out), -1);
            EXPECT_EQ(fn(&in, nullptr), -1);
        }
        // Bad input is turned away before any space call reaches the library.
        EXPECT_TRUE(HaCalls().empty());
    }
    {
        SCOPED_TRACE("delete and resize pass the space and device on");
        VSPACE_DELETE_INPUT del{"/dev/drbd1", space_, "/dev/vg1/lv"};
        EXPECT_EQ(HA_Delete(&del), 0);
        VSPACE_RESIZE_INPUT resize{space_, "/dev/vg1/lv"};
        EXPECT_EQ(HA_Resize(&resize), 0);
        // The log was empty after the bad-input step, so these two calls are the delete and the
        // resize.
        const auto calls = HaCalls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_NE(calls[0].find("TARVHASpaceDelete"), std::string::npos);
        EXPECT_NE(calls[1].find("TARVHASpaceExpandResize"), std::string::npos);
        EXPECT_EQ(HA_IsEnabled(), 1);
    }
}

// A real snapshot-origin layer over a volume on a loop device: the layer map records it,
// the record learns its devices, and deleting it removes the device-mapper device.
TEST_F(VspaceRows, SnapshotOriginLayerEndToEnd)
{
    // The size returns in the dmsetup table below: 100 MiB is 104857600 bytes, or 204800 sectors
    // of 512 bytes.
    tarvtest::LoopDevice dev(100ull << 20, "/dev/sdb3");
    tarvtest::MakeDirs("/dev/mapper");
    tarvtest::MakeDirs("/etc/space");
    WriteFile(TLIB_INFO_DEFAULTS_CONF, "supportsnapshot=\"yes\"\n");
    WriteFile(TLIB_INFO_CONF, "enable_snapshot_origin=\"yes\"\n");
    // The layer file is compared as a whole further down, so an entry left from before would fail
    // the test.
    unlink(VSPACE_LAYER_FILE);
    // Records the command lines and the table fed to standard input, so no real device-mapper
    // device is made.
    auto dmsetup = tarvtest::InstallStandIn("/sbin/dmsetup", "", 0, true);

    char top[VSPACE_DEV_LEN] = "";
    ASSERT_EQ(TARVVirtualSpaceCreate(space_, VSPACE_LAYER_SNAPSHOT_ORG, nullptr, top, sizeof(top)), 0)
        << ReadFile("/var/log/sandbox.syslog");
    // The entry lists the layers from the bottom up, the space's own device first and the
    // reference path last. As the snapshot origin is the sole layer above the space, it is also
    // the top device.
    EXPECT_EQ(ReadFile(VSPACE_LAYER_FILE),
              "/dev/sdb3=\"SPACE:/dev/sdb3,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1\"\n");
    EXPECT_STREQ(top, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(space_->szSnapOrgDev, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(space_->szTopDev, "/dev/mapper/vol1-origin");
    ASSERT_EQ(dmsetup.Calls().size(), 1u);
    EXPECT_EQ(dmsetup.CommandLines()[0], "create vol1-origin");
    EXPECT_EQ(dmsetup.Calls()[0].input, "0 204800 snapshot-origin /dev/sdb3\n");

    ASSERT_EQ(TARVVirtualSpaceDelete(space_, VSPACE_LAYER_SNAPSHOT_ORG, top, sizeof(top)), 0)
        << ReadFile("/var/log/sandbox.syslog");
    EXPECT_EQ(dmsetup.CommandLines(), (std::vector<std::string>{"create vol1-origin", "remove vol1-origin"}));
    // Checks that the layer has left the map; whether an entry for the space remains is left open.
    EXPECT_EQ(ReadFile(VSPACE_LAYER_FILE).find("SNAPSHOT_ORG"), std::string::npos);
    EXPECT_STREQ(space_->szSnapOrgDev, "");
}

}  // namespace
