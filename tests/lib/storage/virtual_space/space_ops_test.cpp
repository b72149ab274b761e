/*
 * Runs the operations on a space's layers against a table of three fake rows and a real layer map
 * file. A fixture test writes the map line it needs, sets return codes in g_rows, calls the
 * library, and then compares the order of row calls in g_calls, the text of the map and the error
 * code. The map is compared as a whole string, so the order of lines and of layers within a line
 * counts as much as their content. The rows and the call log are global: SetUp resets them between
 * tests, but a test with several steps has to clear g_calls itself.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "space/layer_hooks.h"
#include "tarv/error.h"
#include "tarv/raid.h"
#include "tarv/space.h"
#include "tarv/virtual_space.h"
#include "tarv_test.h"
#include "virtual_space/virtual_space_internal.h"
#include "vspace_fake.h"

namespace {

using Calls = std::vector<std::string>;
using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;
using vspacetest::g_calls;
using vspacetest::g_rows;

// Set as the lock's pause so that a wait for the lock costs the tests no time.
void NoPause() {}

// The entry value of a space's line in the map.
std::string Entry(const std::string &dev, const std::string &layers)
{
    // Empty layers drop their comma too: Entry("/dev/md2", "") gives
    // SPACE:/dev/md2,REFERENCE:/volume1. The reference is fixed and matches what Fill puts in
    // szRefPath, so lines with another reference are spelled out in the tests.
    return "SPACE:" + dev + (layers.empty() ? "" : "," + layers) + ",REFERENCE:/volume1";
}

// The closing newline lets lines be joined with + and compared with the whole file.
std::string Line(const std::string &uuid, const std::string &value) { return uuid + "=\"" + value + "\"\n"; }

// Spaces built in memory, so that no tool runs: a bare-disk partition, whose UUID is
// its device path, and a volume on one array, whose UUID is the array's.
class VspaceOps : public ::testing::Test {
protected:
    // The two spaces differ in how their map line is keyed: disk_ has no array and goes by
    // "/dev/sdb3", array_ goes by "uuid-md2".
    void SetUp() override
    {
        vspacetest::Install();
        tarv::vspace::SetLockPause(NoPause);
        tarvtest::MakeDirs("/etc/space");
        // Both files have to go, or a test that writes no map would find the entries of the one
        // before.
        unlink(VSPACE_LAYER_FILE);
        unlink(VSPACE_LAYER_BACKUP);

        disk_ = TARVSpaceInfoAlloc();
        Fill(disk_, "/dev/sdb3", SPACE_DEVICE_DISK);

        array_ = TARVSpaceInfoAlloc();
        Fill(array_, "/dev/md2", SPACE_DEVICE_PLAIN);
        raid_ = TARVRaidInfoAlloc();
        raid_->mdNo = 2;
        snprintf(raid_->szPath, sizeof(raid_->szPath), "/dev/md2");
        snprintf(raid_->szUUID, sizeof(raid_->szUUID), "uuid-md2");
        // The list holds this same object, not a copy: tests change and read the array through
        // raid_ after the push. TearDown frees the spaces only, so raid_ must not be freed on its
        // own.
        ASSERT_EQ(TARVRaidListPush(&array_->pRaidList, raid_), 0);
        array_->pRaidList->refCount = 1;
        // Log and error code are cleared last, so that nothing left by the setup can satisfy a
        // later check.
        tarvtest::SyslogClear();
        TLIBCErrSetCode(0);
    }
    void TearDown() override
    {
        TARVSpaceInfoListFree(disk_);
        TARVSpaceInfoListFree(array_);
        // The table and the pause outlive the fixture object, so both are set back to null here.
        TARVVirtualSpaceImplementTableSet(nullptr);
        tarv::vspace::SetLockPause(nullptr);
    }
    static void Fill(SPACE_INFO *s, const char *dev, int deviceType)
    {
        snprintf(s->szDevPath, sizeof(s->szDevPath), "%s", dev);
        snprintf(s->szPoolPath, sizeof(s->szPoolPath), "%s", dev);
        snprintf(s->szRefPath, sizeof(s->szRefPath), "/volume1");
        s->spaceType = SPACE_TYPE_VOLUME;
        s->deviceType = deviceType;
    }
    // "(none)" tells a missing file from an empty one, which reads as "". Removing the last line
    // leaves an empty file.
    static std::string Map() { return Exists(VSPACE_LAYER_FILE) ? ReadFile(VSPACE_LAYER_FILE) : "(none)"; }

    SPACE_INFO *disk_ = nullptr;
    SPACE_INFO *array_ = nullptr;
    RAID_INFO *raid_ = nullptr;
    // The starting text shows whether a call wrote to the buffer at all.
    char out_[VSPACE_DEV_LEN] = "untouched";
};

TEST_F(VspaceOps, CommonInputReadsTheEntryOrStartsAFreshOne)
{
    WriteFile(VSPACE_LAYER_FILE, Line("uuid-md2", Entry("/dev/md2", "FCACHE:/dev/c")));
    char *uuid = nullptr;
    // The caller's hash is emptied first: a key of an earlier space must not survive.
    TLIBSZHASH *hash = TLIBCSzHashAlloc(1024);
    // HA is not in the map line written above, so finding it afterwards could only mean that the
    // old content was kept.
    ASSERT_GE(TLIBCSzHashSetValue(&hash, "HA", "/dev/stale"), 0);
    ASSERT_EQ(TARVVirtualSpaceCommonInputGet(array_, &uuid, &hash), 0);
    EXPECT_STREQ(uuid, "uuid-md2");
    EXPECT_EQ(TLIBCSzHashGetValue(hash, "HA"), nullptr);
    EXPECT_STREQ(TLIBCSzHashGetValue(hash, "FCACHE"), "/dev/c");
    EXPECT_STREQ(TLIBCSzHashGetValue(hash, "UUID"), "uuid-md2");
    // Only the uuid is freed. The hash is kept, still filled, as input for the next call.
    TARVVirtualSpaceCommonInputFree(uuid, nullptr);

    // A space without a line: SPACE and REFERENCE only.
    ASSERT_EQ(TARVVirtualSpaceCommonInputGet(disk_, &uuid, &hash), 0);
    EXPECT_STREQ(uuid, "/dev/sdb3");
    // A count of 2 shows that FCACHE and UUID of the first call are gone, and that a fresh entry
    // has no UUID key, unlike one read from the map.
    EXPECT_EQ(hash->nUsed, 2);
    EXPECT_STREQ(TLIBCSzHashGetValue(hash, "SPACE"), "/dev/sdb3");
    EXPECT_STREQ(TLIBCSzHashGetValue(hash, "REFERENCE"), "/volume1");
    TARVVirtualSpaceCommonInputFree(uuid, hash);

    // A space whose UUID cannot be had fails, and frees the hash it made.
    raid_->szUUID[0] = '\0';
    // A null hash makes the call allocate its own, which it then has to free when the UUID fails.
    hash = nullptr;
    // A junk value that is not null, so that the check for null below proves the failing call
    // reset it. It is never dereferenced.
    uuid = reinterpret_cast<char *>(1);
    EXPECT_EQ(TARVVirtualSpaceCommonInputGet(array_, &uuid, &hash), -1);
    EXPECT_EQ(uuid, nullptr);
    EXPECT_EQ(hash, nullptr);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get uuid of space [/dev/md2]"));
    EXPECT_EQ(TARVVirtualSpaceCommonInputGet(nullptr, &uuid, &hash), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// One question to TARVVirtualSpaceCanDo: the layers already recorded, the expected answer, and the
// expected value of its out parameter.
struct CanDoCase {
    int action;
    int layerType;
    const char *layers;  // of the space's entry
    int result;
    int second;          // -5: left as it was
    int code;            // 0: not asked
};

TEST_F(VspaceOps, CanDoRuleTable)
{
    // The same question can turn on the entry alone. Action 0 for FCACHE gives 1 on an empty entry
    // and 0 once FCACHE has a device, while action 4 gives 0 and then 1. For action 3 the answer
    // stays 1 and only the second value moves, from 0 to 1 when HA is recorded.
    const CanDoCase cases[] = {
        {0, VSPACE_LAYER_FCACHE, "", 1, 1, 0},
        {0, VSPACE_LAYER_FCACHE, "FCACHE:/dev/c", 0, 0, TLIB_ERR_LAYER_EXISTS},
        {3, VSPACE_LAYER_SNAPSHOT_ORG, "", 1, 0, 0},
        {3, VSPACE_LAYER_SNAPSHOT_ORG, "HA:/dev/h", 1, 1, 0},
        {4, VSPACE_LAYER_FCACHE, "", 0, 1, 0},
        {4, VSPACE_LAYER_FCACHE, "FCACHE:/dev/c", 1, 1, 0},
        {11, VSPACE_LAYER_ALL, "FCACHE:/dev/c", 1, 1, 0},  // the cache cannot grow
        {11, VSPACE_LAYER_ALL, "HA:/dev/h", 1, 0, 0},
        {12, VSPACE_LAYER_ALL, "HA:/dev/h,FCACHE:/dev/c", 1, 0, 0},
        {12, VSPACE_LAYER_ALL, "", 1, 0, 0},
        {13, 0, "HA:/dev/h", 0, -5, TLIB_ERR_BAD_PARAMETER},
        {-1, 0, "", 0, -5, TLIB_ERR_BAD_PARAMETER},
        // With no particular layer nothing counts as present.
        {0, 0, "HA:/dev/h,FCACHE:/dev/c", 1, 1, 0},
        // A layer recorded without a device is not present.
        {2, VSPACE_LAYER_FCACHE, "SNAPSHOT_ORG:,FCACHE:", 1, 1, 0},
    };
    for (const CanDoCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.action) + "/" + std::to_string(c.layerType) + "/" + c.layers);
        // Each case replaces the whole map, so no layer carries over from the case before.
        WriteFile(VSPACE_LAYER_FILE, Line("/dev/sdb3", Entry("/dev/sdb3", c.layers)));
        TLIBCErrSetCode(0);
        // No rule yields -5, so finding it afterwards means the call returned before setting the
        // value, as it does for the bad actions 13 and -1.
        int second = -5;
        EXPECT_EQ(TARVVirtualSpaceCanDo(disk_, c.action, c.layerType, &second), c.result);
        EXPECT_EQ(second, c.second);
        if (c.code != 0) {
            EXPECT_EQ(TLIBCErrGet(), c.code);
        }
    }
    EXPECT_TRUE(tarvtest::SyslogContains("bad action (13) [/dev/sdb3]"));
    // A null space is a failure, -1, and not the answer "no", which is 0.
    EXPECT_EQ(TARVVirtualSpaceCanDo(nullptr, 0, VSPACE_LAYER_FCACHE, nullptr), -1);
    // The out parameter may be null. The map still holds the last case's line, in which FCACHE has
    // no device.
    EXPECT_EQ(TARVVirtualSpaceCanDo(disk_, 1, VSPACE_LAYER_FCACHE, nullptr), 1);
    // Asking must not act: no load, create, unload, delete, change or resize of a row was called.
    EXPECT_EQ(g_calls, Calls{});
}

TEST_F(VspaceOps, CanDoAsksTheLayerFirst)
{
    int second = -5;
    // Row 2 is FCACHE. No map is written in this test, so a refusal cannot come from the space's
    // entry.
    g_rows[2].enabled = 0;
    EXPECT_EQ(TARVVirtualSpaceCanDo(disk_, 0, VSPACE_LAYER_FCACHE, &second), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LAYER_DISABLED);
    // A layer type of the whole stack is not asked.
    EXPECT_EQ(TARVVirtualSpaceCanDo(disk_, 12, VSPACE_LAYER_ALL, &second), 1);

    // Row 1 now refuses this one space type, and the error differs from that of a disabled layer:
    // permission, not disabled.
    g_rows[1].refuseSpaceType = SPACE_TYPE_ISCSI_LUN;
    disk_->spaceType = SPACE_TYPE_ISCSI_LUN;
    EXPECT_EQ(TARVVirtualSpaceCanDo(disk_, 0, VSPACE_LAYER_SNAPSHOT_ORG, &second), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_PERMISSION);
    disk_->spaceType = SPACE_TYPE_VOLUME;

    second = -5;
    // No row of the fake table has type 8. The call ends before the out parameter is set, which is
    // why second was put back to -5.
    EXPECT_EQ(TARVVirtualSpaceCanDo(disk_, 0, 8, &second), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_LAYER_IMPL);
    EXPECT_EQ(second, -5);

    // Only a create asks with the creating flag; every list taken is given back.
    EXPECT_EQ(TARVVirtualSpaceCanDo(disk_, 0, VSPACE_LAYER_SNAPSHOT_ORG, nullptr), 1);
    EXPECT_EQ(g_rows[1].lastCreating, 1);
    EXPECT_EQ(TARVVirtualSpaceCanDo(disk_, 3, VSPACE_LAYER_SNAPSHOT_ORG, nullptr), 1);
    EXPECT_EQ(g_rows[1].lastCreating, 0);
    // Compares counts per row, so it also covers the refused questions above: a configuration list
    // fetched before a refusal has to be freed as well.
    for (const vspacetest::FakeRow &row : g_rows)
        EXPECT_EQ(row.confGets, row.confFrees) << row.name;
}

TEST_F(VspaceOps, CreateOnASpaceWithoutAnEntry)
{
    // The fake Create hands this path back as the device of the new layer.
    g_rows[1].newDev = "/dev/mapper/o";
    ASSERT_EQ(TARVVirtualSpaceCreate(disk_, VSPACE_LAYER_SNAPSHOT_ORG, nullptr, out_, sizeof(out_)), 0);
    EXPECT_EQ(Map(), Line("/dev/sdb3", Entry("/dev/sdb3", "SNAPSHOT_ORG:/dev/mapper/o")));
    // The backup holds the new content, not the map as it was before the change.
    EXPECT_EQ(ReadFile(VSPACE_LAYER_BACKUP), Map());
    EXPECT_EQ(g_calls, Calls{"SNAPSHOT_ORG Create /dev/sdb3"});
    // Without a configuration given, the layer's own one for the space is used.
    EXPECT_EQ(g_rows[1].lastConf, &g_rows[1]);
    EXPECT_EQ(g_rows[1].confGets, g_rows[1].confFrees);
    EXPECT_STREQ(out_, "/dev/mapper/o");
    // With a single layer the top device and the layer's own device are the same path.
    EXPECT_STREQ(disk_->szTopDev, "/dev/mapper/o");
    EXPECT_STREQ(disk_->szSnapOrgDev, "/dev/mapper/o");
}

TEST_F(VspaceOps, CreateUnderALayerReloadsItOnTheNewDevice)
{
    const std::string before = Line("uuid-md2", Entry("/dev/md2", "FCACHE:/dev/c"));
    g_rows[1].newDev = "/dev/mapper/o";
    g_rows[2].newDev = "/dev/c";

    WriteFile(VSPACE_LAYER_FILE, before);
    // Only the address of conf matters: the fake row stores the pointer and does not read it.
    int conf = 0;
    ASSERT_EQ(TARVVirtualSpaceCreate(array_, VSPACE_LAYER_SNAPSHOT_ORG, &conf, out_, sizeof(out_)), 0);
    // The cache stands above the new layer, so it is taken down first, the layer is built on
    // /dev/md2, and the cache is loaded on the device that gave, /dev/mapper/o.
    EXPECT_EQ(g_calls, (Calls{"FCACHE Unload /dev/c", "SNAPSHOT_ORG Create /dev/md2", "FCACHE Load /dev/mapper/o"}));
    EXPECT_EQ(g_rows[1].lastConf, &conf);
    // The new layer is written before FCACHE although it was added later: the line lists layers
    // from the bottom up.
    EXPECT_EQ(Map(), Line("uuid-md2", Entry("/dev/md2", "SNAPSHOT_ORG:/dev/mapper/o,FCACHE:/dev/c")));
    // The caller gets the top of the stack, which is the reloaded cache, and not the device just
    // created.
    EXPECT_STREQ(out_, "/dev/c");
    EXPECT_STREQ(array_->szTopDev, "/dev/c");
    EXPECT_STREQ(array_->szSnapOrgDev, "/dev/mapper/o");

    // A failed create still brings the cache back, on the device it stood on.
    WriteFile(VSPACE_LAYER_FILE, before);
    // Map and call log are both set back, as the first create changed them.
    g_calls.clear();
    g_rows[1].createRc = -1;
    EXPECT_EQ(TARVVirtualSpaceCreate(array_, VSPACE_LAYER_SNAPSHOT_ORG, nullptr, out_, sizeof(out_)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_FAIL);
    EXPECT_EQ(g_calls, (Calls{"FCACHE Unload /dev/c", "SNAPSHOT_ORG Create /dev/md2", "FCACHE Load /dev/md2"}));
    EXPECT_EQ(Map(), before);

    // A cache that cannot be taken down stops the create before anything is built.
    g_calls.clear();
    g_rows[2].unloadRc = -1;
    // createRc is still -1 from the step above, so the error code alone would not tell which call
    // failed. The call list does: it ends at the Unload.
    EXPECT_EQ(TARVVirtualSpaceCreate(array_, VSPACE_LAYER_SNAPSHOT_ORG, nullptr, out_, sizeof(out_)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_FAIL);
    EXPECT_EQ(g_calls, Calls{"FCACHE Unload /dev/c"});
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to unload top layer of space type [2] of space [/dev/md2]"));

    // A layer that is there already is refused before any row is called.
    const std::string present = Line("uuid-md2", Entry("/dev/md2", "SNAPSHOT_ORG:/dev/mapper/o"));
    WriteFile(VSPACE_LAYER_FILE, present);
    g_calls.clear();
    // The failing return codes of the earlier steps are still set. TLIB_ERR_LAYER_EXISTS with an
    // empty call list shows that the refusal comes before them.
    EXPECT_EQ(TARVVirtualSpaceCreate(array_, VSPACE_LAYER_SNAPSHOT_ORG, nullptr, out_, sizeof(out_)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LAYER_EXISTS);
    EXPECT_EQ(g_calls, Calls{});
    EXPECT_EQ(Map(), present);
}

// One outcome of the middle layer's Delete and what must follow from it for the cache above and
// for the map.
struct DeleteCase {
    int deleteRc;
    int result;
    const char *reloadOn;  // where the cache above comes back
    const char *layersAfter;
};

TEST_F(VspaceOps, DeleteBringsTheLayersAboveBackUp)
{
    const DeleteCase cases[] = {
        {0, 0, "/dev/md2", "FCACHE:/dev/c"},
        {-1, -1, "/dev/mapper/o", "SNAPSHOT_ORG:/dev/mapper/o,FCACHE:/dev/c"},
    };
    g_rows[2].newDev = "/dev/c";
    for (const DeleteCase &c : cases) {
        SCOPED_TRACE(c.deleteRc);
        // Written anew in each pass, since a successful delete takes SNAPSHOT_ORG out of the line.
        WriteFile(VSPACE_LAYER_FILE, Line("uuid-md2", Entry("/dev/md2", "SNAPSHOT_ORG:/dev/mapper/o,FCACHE:/dev/c")));
        g_calls.clear();
        g_rows[1].deleteRc = c.deleteRc;
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVVirtualSpaceDelete(array_, VSPACE_LAYER_SNAPSHOT_ORG, out_, sizeof(out_)), c.result);
        // Delete gets the layer's own device and the one below it. If it works, the cache returns
        // on /dev/md2; if it fails, /dev/mapper/o still exists and the cache returns on that.
        EXPECT_EQ(g_calls, (Calls{"FCACHE Unload /dev/c", "SNAPSHOT_ORG Delete /dev/mapper/o /dev/md2",
                                  std::string("FCACHE Load ") + c.reloadOn}));
        EXPECT_EQ(Map(), Line("uuid-md2", Entry("/dev/md2", c.layersAfter)));
        if (c.result != 0) {
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_FAIL);
        }
    }
}

TEST_F(VspaceOps, DeletingTheOnlyLayerKeepsALineOfTheSpace)
{
    // A line of another space comes first, to show that a rewrite keeps its content and its place.
    const std::string other = Line("/dev/sdc3", "SPACE:/dev/sdc3,HA:/dev/h2,REFERENCE:/volume2");
    WriteFile(VSPACE_LAYER_FILE, other + Line("uuid-md2", Entry("/dev/md2", "SNAPSHOT_ORG:/dev/mapper/o")));
    ASSERT_EQ(TARVVirtualSpaceDelete(array_, VSPACE_LAYER_SNAPSHOT_ORG, out_, sizeof(out_)), 0);
    EXPECT_EQ(g_calls, Calls{"SNAPSHOT_ORG Delete /dev/mapper/o /dev/md2"});
    // The line stays with SPACE and REFERENCE only. Deleting all layers, in contrast, removes the
    // line itself.
    EXPECT_EQ(Map(), other + Line("uuid-md2", Entry("/dev/md2", "")));
    EXPECT_EQ(ReadFile(VSPACE_LAYER_BACKUP), Map());
    EXPECT_STREQ(out_, "/dev/md2");
}

TEST_F(VspaceOps, DeleteAllRemovesEachLayerWhereItStands)
{
    const std::string other = Line("/dev/sdc3", "SPACE:/dev/sdc3,HA:/dev/h2,REFERENCE:/volume2");
    WriteFile(VSPACE_LAYER_FILE, Line("uuid-md2", Entry("/dev/md2", "HA:/dev/h,FCACHE:/dev/c")) + other);
    ASSERT_EQ(TARVVirtualSpaceDeleteAll(array_, out_, sizeof(out_)), 0);
    // Layers go from the top down, so each one is removed while the device under it still exists:
    // the cache on /dev/h first, then HA on /dev/md2. Nothing is unloaded or loaded again.
    EXPECT_EQ(g_calls, (Calls{"FCACHE Delete /dev/c /dev/h", "HA Delete /dev/h /dev/md2"}));
    EXPECT_EQ(Map(), other);
    EXPECT_EQ(ReadFile(VSPACE_LAYER_BACKUP), other);
    EXPECT_STREQ(out_, "/dev/md2");
}

TEST_F(VspaceOps, DeleteAllOfASpaceWithoutLayers)
{
    WriteFile(VSPACE_LAYER_FILE, Line("/dev/sdb3", Entry("/dev/sdb3", "")));
    // A size of 0 means that no device is wanted, and the call still succeeds.
    ASSERT_EQ(TARVVirtualSpaceDeleteAll(disk_, out_, 0), 0);
    EXPECT_STREQ(out_, "untouched");
    EXPECT_EQ(Map(), "");
    // The line is gone by now, so this also covers a space that has no entry at all.
    ASSERT_EQ(TARVVirtualSpaceDeleteAll(disk_, out_, sizeof(out_)), 0);
    EXPECT_STREQ(out_, "/dev/sdb3");
    // A buffer too small for the device is left alone rather than given a cut path.
    char small[5] = "keep";
    // "/dev/sdb3" needs 10 bytes with its terminator and the buffer has 5. The call still returns
    // 0, so the caller cannot tell from the result that nothing was written.
    ASSERT_EQ(TARVVirtualSpaceDeleteAll(disk_, small, sizeof(small)), 0);
    EXPECT_STREQ(small, "keep");
    EXPECT_EQ(g_calls, Calls{});
}

TEST_F(VspaceOps, DeleteAllStopsAtAFailingLayer)
{
    const std::string before = Line("uuid-md2", Entry("/dev/md2", "HA:/dev/h,FCACHE:/dev/c"));
    WriteFile(VSPACE_LAYER_FILE, before);
    g_rows[2].deleteRc = -1;
    EXPECT_EQ(TARVVirtualSpaceDeleteAll(array_, out_, sizeof(out_)), -1);
    // HA is not tried, because the cache that failed to go still stands on it.
    EXPECT_EQ(g_calls, Calls{"FCACHE Delete /dev/c /dev/h"});
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to delete [FCACHE]"));
    // The map keeps both layers after the failure, and the out buffer is not written.
    EXPECT_EQ(Map(), before);
    EXPECT_STREQ(out_, "untouched");
}

// Counts runs of the event callback. It is global because the callback is a plain function
// pointer, so a test has to reset it first.
int g_events = 0;
void CountEvent(VSPACE_CHANGE_EVENT *) { ++g_events; }

TEST_F(VspaceOps, ChangeAllMovesTheEntryToTheNewUuid)
{
    const std::string other = Line("/dev/sdc3", "SPACE:/dev/sdc3,HA:/dev/h2,REFERENCE:/volume2");
    WriteFile(VSPACE_LAYER_FILE, Line("uuid-md2", Entry("/dev/md2", "FCACHE:/dev/c")) + other);
    g_events = 0;
    VSPACE_CHANGE_REQUEST req{VSPACE_CHANGE_RAID_UUID, array_, nullptr, "uuid-new", CountEvent};
    ASSERT_EQ(TARVVirtualSpaceChangeAll(&req), 0);
    // The moved entry ends up behind the other space's line, although it stood before it: the new
    // line is appended and the old one removed.
    EXPECT_EQ(Map(), other + Line("uuid-new", Entry("/dev/md2", "FCACHE:/dev/c")));
    EXPECT_EQ(ReadFile(VSPACE_LAYER_BACKUP), Map());
    EXPECT_STREQ(raid_->szUUID, "uuid-new");
    // The number is the flags value that the row received.
    EXPECT_EQ(g_calls, Calls{"FCACHE Change 2"});
    // The callback was given in the request, yet this change does not call it.
    EXPECT_EQ(g_events, 0);

    // The array's UUID as it stands now: the line stays where it is.
    VSPACE_CHANGE_REQUEST same{VSPACE_CHANGE_RAID_UUID, array_, nullptr, "uuid-new", nullptr};
    ASSERT_EQ(TARVVirtualSpaceChangeAll(&same), 0);
    EXPECT_EQ(Map(), other + Line("uuid-new", Entry("/dev/md2", "FCACHE:/dev/c")));

    VSPACE_CHANGE_REQUEST ref{VSPACE_CHANGE_REFERENCE, array_, "/volume7", nullptr, nullptr};
    ASSERT_EQ(TARVVirtualSpaceChangeAll(&ref), 0);
    // Only the reference changes; the key of the line and the cache stay. The value is written out
    // because Entry always ends in /volume1.
    EXPECT_EQ(Map(), other + Line("uuid-new", "SPACE:/dev/md2,FCACHE:/dev/c,REFERENCE:/volume7"));
    EXPECT_STREQ(array_->szRefPath, "/volume7");
}

TEST_F(VspaceOps, ChangeAllWithoutARaidRecord)
{
    VSPACE_CHANGE_REQUEST req{VSPACE_CHANGE_RAID_UUID, disk_, nullptr, "uuid-new", nullptr};
    // disk_ has no array whose UUID could change. That is logged but counts as success.
    EXPECT_EQ(TARVVirtualSpaceChangeAll(&req), 0);
    EXPECT_TRUE(
        tarvtest::SyslogContains("Not found RAID. Failed to change RAID UUID [uuid-new] of space [/dev/sdb3]"));
}

TEST_F(VspaceOps, ChangeAllRefusesWhatDoesNotFit)
{
    const std::string before = Line("uuid-md2", Entry("/dev/md2", "FCACHE:/dev/c"));
    WriteFile(VSPACE_LAYER_FILE, before);
    // Values that are refused for their length: 64 characters for the UUID, and 257 for the
    // reference, a slash and 256 letters.
    const std::string longUuid(64, 'u');
    const std::string longRef = "/" + std::string(256, 'v');
    // The third request asks for both changes but gives no UUID. Its reference is fine by itself
    // and must still not be applied, so a request is checked whole before any part of it takes
    // effect.
    VSPACE_CHANGE_REQUEST reqs[] = {
        {VSPACE_CHANGE_RAID_UUID, array_, nullptr, longUuid.c_str(), nullptr},
        {VSPACE_CHANGE_REFERENCE, array_, longRef.c_str(), nullptr, nullptr},
        {VSPACE_CHANGE_REFERENCE | VSPACE_CHANGE_RAID_UUID, array_, "/volume2", nullptr, nullptr},
        {0, array_, "/volume2", "uuid-new", nullptr},
        {VSPACE_CHANGE_RAID_UUID, nullptr, nullptr, "uuid-new", nullptr},
    };
    for (VSPACE_CHANGE_REQUEST &req : reqs) {
        // Cleared in each pass, or the code set by the request before would pass for this one's.
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVVirtualSpaceChangeAll(&req), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(TARVVirtualSpaceChangeAll(nullptr), -1);
    EXPECT_EQ(Map(), before);
    EXPECT_STREQ(raid_->szUUID, "uuid-md2");
    EXPECT_STREQ(array_->szRefPath, "/volume1");
    EXPECT_EQ(g_calls, Calls{});
}

TEST_F(VspaceOps, ChangeAllKeepsTheOldLineWhenTheNewOneCannotBeWritten)
{
    const std::string before = Line("uuid-md2", Entry("/dev/md2", "FCACHE:/dev/c"));
    // The file has to exist before it can be mounted on itself. Linux refuses a rename onto a
    // mount point with EBUSY, while reads go through as before. The mount needs root rights.
    WriteFile(VSPACE_LAYER_FILE, before);
    // Reading still works; the rename that ends a rewrite does not.
    ASSERT_EQ(mount(VSPACE_LAYER_FILE, VSPACE_LAYER_FILE, nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    VSPACE_CHANGE_REQUEST req{VSPACE_CHANGE_RAID_UUID, array_, nullptr, "uuid-new", nullptr};
    EXPECT_EQ(TARVVirtualSpaceChangeAll(&req), -1);
    // Must be reached even when a check fails, hence EXPECT and not ASSERT above: a mount left
    // behind would also make the unlink in the next SetUp fail.
    umount(VSPACE_LAYER_FILE);
    EXPECT_EQ(Map(), before);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to move layers of space [/dev/md2] from [uuid-md2] to [uuid-new]"));
    // The array in memory has the new UUID even though the call returned -1, while the map still
    // uses the old one.
    EXPECT_STREQ(raid_->szUUID, "uuid-new");
}

TEST_F(VspaceOps, ConfListAndLayerMask)
{
    VSPACE_CONF *list = nullptr;
    ASSERT_GE(TARVVirtualSpaceConfEnum(&list), 0);
    ASSERT_NE(list, nullptr);
    const int types[] = {VSPACE_LAYER_HA, VSPACE_LAYER_SNAPSHOT_ORG, VSPACE_LAYER_FCACHE};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].type, types[i]);
        // The fake rows give themselves as their configuration list, so the address proves that
        // each list came from the row of that type.
        EXPECT_EQ(list[i].pConfList, &g_rows[i]);
    }
    // An element of type 0 ends the list, so a caller can walk it without a count.
    EXPECT_EQ(list[3].type, 0);
    EXPECT_EQ(list[3].pConfList, nullptr);
    TARVVirtualSpaceConfListFree(list);
    // Exactly one get and one free for each row: freeing the list also gives back the lists inside
    // it.
    for (const vspacetest::FakeRow &row : g_rows) {
        EXPECT_EQ(row.confGets, 1) << row.name;
        EXPECT_EQ(row.confFrees, 1) << row.name;
    }
    EXPECT_EQ(TARVVirtualSpaceConfEnum(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    int mask = -1;
    // No map file exists yet, and that reads as no layers and not as an error.
    ASSERT_EQ(TARVVirtualSpaceLayerNumGet(disk_, &mask), 0);
    EXPECT_EQ(mask, 0);
    WriteFile(VSPACE_LAYER_FILE, Line("/dev/sdb3", Entry("/dev/sdb3", "SNAPSHOT_ORG:,FCACHE:/dev/c")));
    ASSERT_EQ(TARVVirtualSpaceLayerNumGet(disk_, &mask), 0);
    // SNAPSHOT_ORG is in the line but has no device, so its bit is not set.
    EXPECT_EQ(mask, VSPACE_LAYER_FCACHE);
    EXPECT_EQ(TARVVirtualSpaceLayerNumGet(disk_, nullptr), -1);
}

// Space reaches the layers on it only through the table virtual_space registers: without
// it a deleted space would leave its layers behind.
TEST(LayerHooks, RegisteredInEveryProgram)
{
    // There is no fixture here: the hooks have to be registered without the program making any
    // call for it.
    EXPECT_NE(tarv::space::GetLayerHooks(), nullptr);
}

}  // namespace
