/*
 * These tests drive the calls that load, unload, create, delete, resize and save the stacked
 * device layers of a space. The fixture installs a table of fake layers whose rows note each call
 * in g_calls and take their results from g_rows, and it builds a hash that maps SPACE, REFERENCE
 * and the layer names to devices. A test adds layer keys, sets what the fakes should answer, makes
 * one call, and then compares the call list, the output buffer, the hash and the syslog text. The
 * table order is the stacking order, so the device a layer gives is the one the next layer is put
 * on. Two tests run without the fixture: one reads the system's own table, the other checks the
 * stage logic row by row.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/virtual_space.h"
#include "tarv_test.h"
#include "vspace_fake.h"

namespace {

using Calls = std::vector<std::string>;
using vspacetest::g_calls;
using vspacetest::g_rows;

// Every test starts from a space without layers: the hash holds the space's device and its
// reference only, and agrees with the space record.
class VspaceWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        vspacetest::Install();
        hash_ = TLIBCSzHashAlloc(1024);
        snprintf(space_.szDevPath, sizeof(space_.szDevPath), "/dev/vg1/lv");
        snprintf(space_.szRefPath, sizeof(space_.szRefPath), "/volume1");
        space_.spaceType = SPACE_TYPE_VOLUME;
        // SPACE has to equal szDevPath and REFERENCE szRefPath, because the tests expect the same
        // device whether it comes from the hash or from the record.
        Set("SPACE", "/dev/vg1/lv");
        Set("REFERENCE", "/volume1");
        // Cleared last, so that nothing logged during the set-up can satisfy a later
        // SyslogContains.
        tarvtest::SyslogClear();
    }
    void TearDown() override
    {
        TLIBCSzHashFree(hash_);
        // The table setting outlives the fixture. VspaceTable reads the system's rows and would
        // see the fakes if they were left in place.
        TARVVirtualSpaceImplementTableSet(nullptr);
    }
    // The call takes the address of hash_ and so may replace the pointer; tests should use hash_
    // itself after a Set and not a copy taken before.
    void Set(const char *k, const char *v) { ASSERT_GE(TLIBCSzHashSetValue(&hash_, k, v), 0); }
    // Tells a missing key from one with an empty value, a difference that the layer walk depends
    // on.
    std::string Get(const char *k)
    {
        const char *v = TLIBCSzHashGetValue(hash_, k);
        return v ? v : "(absent)";
    }

    TLIBSZHASH *hash_ = nullptr;
    SPACE_INFO space_{};
    // A marker text: a call that succeeds without writing can be told from one that wrote an empty
    // string.
    char out_[VSPACE_DEV_LEN] = "untouched";
};

TEST(VspaceTable, TheSystemsRowsInStackingOrder)
{
    const VIRTUAL_SPACE_IMPLEMENT *t = TARVVirtualSpaceImplementTable();
    ASSERT_EQ(t[0].type, VSPACE_LAYER_HA);
    EXPECT_STREQ(t[0].szName, "HA");
    ASSERT_EQ(t[1].type, VSPACE_LAYER_SNAPSHOT_ORG);
    EXPECT_STREQ(t[1].szName, "SNAPSHOT_ORG");
    ASSERT_EQ(t[2].type, VSPACE_LAYER_FCACHE);
    EXPECT_STREQ(t[2].szName, "FCACHE");
    // A row of type 0 ends the table, which is how a walk knows where to stop.
    EXPECT_EQ(t[3].type, 0);
    EXPECT_EQ(TARVVirtualSpaceImplementGet(VSPACE_LAYER_SNAPSHOT_ORG), &t[1]);
    EXPECT_STREQ(TARVVirtualSpaceImplementNameGet(VSPACE_LAYER_FCACHE), "FCACHE");
    tarvtest::SyslogClear();
    // Layer types are OR-ed into masks elsewhere, but a lookup wants the exact type of one row.
    // Neither 8 nor 3 is one, so the result is null.
    EXPECT_EQ(TARVVirtualSpaceImplementGet(8), nullptr);
    EXPECT_TRUE(tarvtest::SyslogContains("Not found implementation of 8"));
    EXPECT_EQ(TARVVirtualSpaceImplementNameGet(3), nullptr);
}

TEST_F(VspaceWalk, OnlySpaceAndReference)
{
    // With no layer key set, the search downwards from any of the three layers ends at the SPACE
    // device.
    for (int type : {VSPACE_LAYER_HA, VSPACE_LAYER_SNAPSHOT_ORG, VSPACE_LAYER_FCACHE}) {
        char under[VSPACE_DEV_LEN] = "";
        ASSERT_EQ(VirtualSpaceLayerUnderGet(type, hash_, under, sizeof(under)), 0);
        EXPECT_STREQ(under, "/dev/vg1/lv");
    }
    // Success does not mean that a device was written: with no layer the call returns 0 and leaves
    // the buffer alone, so a caller must fill it beforehand.
    EXPECT_EQ(TARVVirtualSpaceImplementTopDevGet(hash_, out_, sizeof(out_)), 0);
    EXPECT_STREQ(out_, "untouched");
    // Unlike the top device lookup, a load that finds no layer still writes the buffer, with the
    // device it was given to start from.
    EXPECT_EQ(TARVVirtualSpaceImplementLoad(VSPACE_LAYER_HA, "/dev/vg1/lv", "uuid", &space_, hash_, out_,
                                            sizeof(out_)),
              0);
    EXPECT_STREQ(out_, "/dev/vg1/lv");
    EXPECT_EQ(g_calls, Calls{});
    // Asking for one particular layer that is absent is an error, where asking for the top of an
    // empty stack is not.
    EXPECT_EQ(TARVVirtualSpaceImplementLayerDevGet(hash_, VSPACE_LAYER_HA, out_, sizeof(out_)), -1);
}

TEST_F(VspaceWalk, AnEmptyLayerIsNotTheDeviceBelow)
{
    // The key is present but empty. The walk must treat it as no layer, or FCACHE would be taken
    // to lie on a device with an empty name.
    Set("SNAPSHOT_ORG", "");
    Set("FCACHE", "/dev/c");
    char under[VSPACE_DEV_LEN] = "";
    ASSERT_EQ(VirtualSpaceLayerUnderGet(VSPACE_LAYER_FCACHE, hash_, under, sizeof(under)), 0);
    EXPECT_STREQ(under, "/dev/vg1/lv");
    ASSERT_EQ(TARVVirtualSpaceImplementTopDevGet(hash_, out_, sizeof(out_)), 0);
    EXPECT_STREQ(out_, "/dev/c");

    // Starts at -1 so that the check below proves the call wrote the mask.
    int mask = -1;
    ASSERT_EQ(TARVVirtualSpaceImplementUnloadAll("/dev/vg1/lv", &hash_, out_, sizeof(out_), &mask), 0);
    // Only layers that were really unloaded enter the mask. The empty SNAPSHOT_ORG is neither
    // called nor counted, and its key stays while FCACHE's is removed.
    EXPECT_EQ(mask, VSPACE_LAYER_FCACHE);
    EXPECT_STREQ(out_, "/dev/vg1/lv");
    EXPECT_EQ(g_calls, Calls{"FCACHE Unload /dev/c"});
    EXPECT_EQ(Get("FCACHE"), "(absent)");
    EXPECT_EQ(Get("SNAPSHOT_ORG"), "");

    // The space record gets the top and the origin as the hash has them.
    Set("SNAPSHOT_ORG", "/dev/mapper/o");
    ASSERT_EQ(VirtualSpaceInfoFill(hash_, &space_), 0);
    EXPECT_STREQ(space_.szTopDev, "/dev/mapper/o");
    EXPECT_STREQ(space_.szSnapOrgDev, "/dev/mapper/o");

    tarvtest::SyslogClear();
    // A null hash and an output length of 0 are both refused and logged as bad parameters.
    EXPECT_EQ(TARVVirtualSpaceImplementTopDevGet(nullptr, out_, sizeof(out_)), -1);
    EXPECT_EQ(TARVVirtualSpaceImplementLayerDevGet(hash_, VSPACE_LAYER_HA, out_, 0), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("BAD PARAMETERS"));
}

TEST_F(VspaceWalk, LoadStacksEachLayerOnTheOneBelow)
{
    // Old devices mark both layers as present, but their values must not be used: FCACHE has to be
    // loaded on "/dev/mapper/o", which the load below it has just given, and not on "/dev/old-o".
    Set("SNAPSHOT_ORG", "/dev/old-o");
    Set("FCACHE", "/dev/old-c");
    g_rows[1].newDev = "/dev/mapper/o";
    g_rows[2].newDev = "/dev/c";
    ASSERT_EQ(TARVVirtualSpaceImplementLoad(VSPACE_LAYER_HA, "/dev/vg1/lv", "uuid", &space_, hash_, out_,
                                            sizeof(out_)),
              0);
    EXPECT_EQ(g_calls, (Calls{"SNAPSHOT_ORG Load /dev/vg1/lv", "FCACHE Load /dev/mapper/o"}));
    EXPECT_STREQ(out_, "/dev/c");
    // Each loaded row has its configuration list fetched once and freed once, and the list it saw
    // last is its own. HA has no key in the hash, so its list is not even fetched.
    for (int i : {1, 2}) {
        EXPECT_EQ(g_rows[i].confGets, 1) << i;
        EXPECT_EQ(g_rows[i].confFrees, 1) << i;
        EXPECT_EQ(g_rows[i].lastConf, &g_rows[i]) << i;
    }
    EXPECT_EQ(g_rows[0].confGets, 0);

    // Above the top layer nothing is loaded.
    g_calls.clear();
    // FCACHE has a key and still is not loaded, so the walk begins above the given layer and not
    // at it.
    ASSERT_EQ(TARVVirtualSpaceImplementLoad(VSPACE_LAYER_FCACHE, "/dev/x", "uuid", &space_, hash_, out_, 0), 0);
    EXPECT_EQ(g_calls, Calls{});
    EXPECT_STREQ(out_, "/dev/c");  // an outLen of 0 writes nothing

    // A failing load ends the walk, its list freed all the same.
    g_calls.clear();
    g_rows[1].loadRc = -1;
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVVirtualSpaceImplementLoad(VSPACE_LAYER_HA, "/dev/vg1/lv", "uuid", &space_, hash_, out_,
                                            sizeof(out_)),
              -1);
    EXPECT_EQ(g_calls, Calls{"SNAPSHOT_ORG Load /dev/vg1/lv"});
    // One free from the first, successful walk and one from this failing one. FCACHE is not
    // called, as the device it would lie on never came up.
    EXPECT_EQ(g_rows[1].confFrees, 2);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to load [SNAPSHOT_ORG] on [/dev/vg1/lv]"));
    EXPECT_EQ(TARVVirtualSpaceImplementLoad(VSPACE_LAYER_HA, nullptr, "u", &space_, hash_, out_, sizeof(out_)), -1);
}

TEST_F(VspaceWalk, UnloadAboveATarget)
{
    Set("HA", "/dev/h");
    Set("SNAPSHOT_ORG", "/dev/o");
    Set("FCACHE", "/dev/c");
    // Only what lies above the target is unloaded. With mode 1 the buffer gets the device under
    // the target, here HA's "/dev/h".
    ASSERT_EQ(TARVVirtualSpaceImplementUnload("uuid", &space_, VSPACE_LAYER_SNAPSHOT_ORG, hash_, 1, out_,
                                              sizeof(out_)),
              0);
    EXPECT_EQ(g_calls, Calls{"FCACHE Unload /dev/c"});
    EXPECT_STREQ(out_, "/dev/h");
    EXPECT_EQ(Get("FCACHE"), "/dev/c");  // keys stay

    g_calls.clear();
    // The keys stayed, so the same hash serves again. With mode 2 the buffer gets the target's own
    // device in place of the one under it.
    ASSERT_EQ(TARVVirtualSpaceImplementUnload("uuid", &space_, VSPACE_LAYER_SNAPSHOT_ORG, hash_, 2, out_,
                                              sizeof(out_)),
              0);
    EXPECT_STREQ(out_, "/dev/o");

    // An absent target in mode 2: the space's own device.
    TLIBCSzHashRemoveKey(hash_, "SNAPSHOT_ORG");
    // HA is still set to "/dev/h", yet mode 2 does not fall back to the next layer down but goes
    // straight to "/dev/vg1/lv".
    ASSERT_EQ(TARVVirtualSpaceImplementUnload("uuid", &space_, VSPACE_LAYER_SNAPSHOT_ORG, hash_, 2, out_,
                                              sizeof(out_)),
              0);
    EXPECT_STREQ(out_, "/dev/vg1/lv");

    // The layer's own code, -3, does not reach the caller, who sees -1; the log tells which layer
    // failed.
    g_rows[2].unloadRc = -3;
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVVirtualSpaceImplementUnload("uuid", &space_, VSPACE_LAYER_HA, hash_, 1, out_, sizeof(out_)), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to unload layer [FCACHE] on [/dev/vg1/lv/uuid]"));
}

TEST_F(VspaceWalk, CreateAndDeleteOneLayer)
{
    g_rows[2].newDev = "/dev/c";
    ASSERT_EQ(TARVVirtualSpaceImplementCreate(VSPACE_LAYER_FCACHE, "/dev/vg1/lv", &space_, nullptr, &hash_, out_,
                                              sizeof(out_)),
              0);
    EXPECT_STREQ(out_, "/dev/c");
    EXPECT_EQ(Get("FCACHE"), "/dev/c");

    // When the layer refuses the delete, its key must stay, since the device is still there.
    g_rows[2].deleteRc = -1;
    EXPECT_EQ(TARVVirtualSpaceImplementDelete(VSPACE_LAYER_FCACHE, "/dev/c", &space_, &hash_, out_, sizeof(out_)), -1);
    EXPECT_STREQ(out_, "/dev/c");
    EXPECT_EQ(Get("FCACHE"), "/dev/c");
    g_rows[2].deleteRc = 0;
    // After a successful delete the buffer holds the device the layer lay on, which is the new top
    // for the caller.
    ASSERT_EQ(TARVVirtualSpaceImplementDelete(VSPACE_LAYER_FCACHE, "/dev/c", &space_, &hash_, out_, sizeof(out_)), 0);
    EXPECT_STREQ(out_, "/dev/vg1/lv");
    EXPECT_EQ(Get("FCACHE"), "(absent)");
    // The second device of a Delete is the one under the layer, which the call finds from the
    // hash. The refused attempt is in the list too.
    EXPECT_EQ(g_calls, (Calls{"FCACHE Create /dev/vg1/lv", "FCACHE Delete /dev/c /dev/vg1/lv",
                              "FCACHE Delete /dev/c /dev/vg1/lv"}));

    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVVirtualSpaceImplementDelete(8, "/dev/z", &space_, &hash_, out_, sizeof(out_)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_LAYER_IMPL);
    // Even for an unknown layer type the buffer is filled, with the device the caller passed in.
    EXPECT_STREQ(out_, "/dev/z");
}

TEST_F(VspaceWalk, AMissingCreateIsMinus99)
{
    // A copy of the fake table with its closing empty row, so that one callback can be taken out
    // without touching the shared rows.
    VIRTUAL_SPACE_IMPLEMENT table[] = {vspacetest::kFakeTable[0], vspacetest::kFakeTable[1],
                                       vspacetest::kFakeTable[2], {}};
    table[2].Create = nullptr;
    TARVVirtualSpaceImplementTableSet(table);
    EXPECT_EQ(TARVVirtualSpaceImplementCreate(VSPACE_LAYER_FCACHE, "/dev/u", &space_, nullptr, &hash_, out_,
                                              sizeof(out_)),
              -1);
    // The -99 for a missing callback shows up in the log only; the caller gets -1 as for other
    // failures.
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to create layer on device [/dev/u] of space [/dev/vg1/lv], ret=-99"));
    // The table is local to this test, so it must be replaced before the function returns and its
    // storage ends.
    TARVVirtualSpaceImplementTableSet(vspacetest::kFakeTable);
}

TEST_F(VspaceWalk, LoadOrCreate)
{
    const VIRTUAL_SPACE_IMPLEMENT *fcache = &vspacetest::kFakeTable[2];
    g_rows[2].newDev = "/dev/c";
    // Loading comes first: a layer that supports it is not created, although creating would be
    // possible too.
    ASSERT_EQ(TARVVirtualSpaceImplementLayerLoadOrCreate(fcache, "/dev/u", &space_, nullptr, &hash_, out_,
                                                         sizeof(out_)),
              0);
    EXPECT_STREQ(out_, "/dev/c");
    EXPECT_EQ(Get("FCACHE"), "/dev/c");

    // Without load support the same call falls back to Create, and the new device replaces the old
    // one under the layer's key.
    g_rows[2].supportLoad = 0;
    g_rows[2].newDev = "/dev/c2";
    ASSERT_EQ(TARVVirtualSpaceImplementLayerLoadOrCreate(fcache, "/dev/u", &space_, nullptr, &hash_, out_,
                                                         sizeof(out_)),
              0);
    EXPECT_EQ(Get("FCACHE"), "/dev/c2");
    EXPECT_EQ(g_calls, (Calls{"FCACHE Load /dev/u", "FCACHE Create /dev/u"}));

    g_rows[2].supportCreate = 0;
    EXPECT_EQ(TARVVirtualSpaceImplementLayerLoadOrCreate(fcache, "/dev/u", &space_, nullptr, &hash_, out_,
                                                         sizeof(out_)),
              -1);
    g_rows[2].supportLoad = 1;
    g_rows[2].enabled = 0;
    EXPECT_EQ(TARVVirtualSpaceImplementLayerLoadOrCreate(fcache, "/dev/u", &space_, nullptr, &hash_, out_,
                                                         sizeof(out_)),
              -1);
    // Still the two calls from above: a layer that supports neither way, or that is not enabled,
    // is refused before its callbacks are reached.
    EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(VspaceWalk, ChangeGoesOnPastFailures)
{
    // Three different failures in a row. Each layer is still asked, and the call as a whole
    // returns 0, so only the log shows what went wrong.
    g_rows[0].changeRc = -1;
    g_rows[1].changeRc = VSPACE_ERR_NO_OPERATION;
    g_rows[2].changeRc = -5;
    EXPECT_EQ(TARVVirtualSpaceImplementChange(&space_, VSPACE_CHANGE_REFERENCE, "/volume2", "a", "b", VSPACE_LAYER_ALL),
              0);
    EXPECT_EQ(g_calls, (Calls{"HA Change 1", "SNAPSHOT_ORG Change 1", "FCACHE Change 1"}));
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to change on vspace [HA] of space [/volume1]"));
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to change on vspace [FCACHE] of space [/volume1]"));
    // VSPACE_ERR_NO_OPERATION means the layer has nothing to do for this change, so it is not
    // logged as a failure.
    EXPECT_FALSE(tarvtest::SyslogContains("[SNAPSHOT_ORG]"));
}

TEST_F(VspaceWalk, OnlineResize)
{
    Set("HA", "/dev/h");
    Set("SNAPSHOT_ORG", "/dev/o");
    Set("FCACHE", "/dev/c");
    // One layer that cannot be resized spoils the whole mask: SNAPSHOT_ORG passes together with HA
    // but not together with FCACHE.
    EXPECT_EQ(TARVVirtualSpaceImplementIsResizable(VSPACE_LAYER_HA | VSPACE_LAYER_SNAPSHOT_ORG), 1);
    EXPECT_EQ(TARVVirtualSpaceImplementIsResizable(VSPACE_LAYER_FCACHE | VSPACE_LAYER_SNAPSHOT_ORG), 0);

    EXPECT_EQ(TARVVirtualSpaceImplementOnlineResize(&space_, VSPACE_LAYER_FCACHE | VSPACE_LAYER_SNAPSHOT_ORG, hash_,
                                                    out_, sizeof(out_)),
              -1);
    // The mask is checked before the first resize, so a refused request does not leave
    // SNAPSHOT_ORG resized and FCACHE not.
    EXPECT_EQ(g_calls, Calls{});

    ASSERT_EQ(TARVVirtualSpaceImplementOnlineResize(&space_, 0, hash_, out_, sizeof(out_)), 0);
    EXPECT_STREQ(out_, "/dev/vg1/lv");

    ASSERT_EQ(TARVVirtualSpaceImplementOnlineResize(&space_, VSPACE_LAYER_HA | VSPACE_LAYER_SNAPSHOT_ORG, hash_, out_,
                                                    sizeof(out_)),
              0);
    // The resize goes from the bottom up, each layer told the device below it. The result is the
    // last layer resized, "/dev/o", and not the top of the stack, "/dev/c".
    EXPECT_EQ(g_calls, (Calls{"HA Resize /dev/vg1/lv", "SNAPSHOT_ORG Resize /dev/h"}));
    EXPECT_STREQ(out_, "/dev/o");
}

// The device a save gives is the entry's top layer; without a layer the caller's buffer
// stays as it was, whatever the space record last held.
TEST_F(VspaceWalk, SaveGivesTheTopLayerOfTheEntry)
{
    // The save writes the map file, whose directory must exist.
    tarvtest::MakeDirs("/etc/space");
    Set("FCACHE", "/dev/c");
    ASSERT_EQ(TARVVirtualSpaceImplementLayerSave("u-1", hash_, &space_, out_, sizeof(out_)), 0);
    EXPECT_STREQ(out_, "/dev/c");
    EXPECT_STREQ(space_.szTopDev, "/dev/c");

    TLIBCSzHashRemoveKey(hash_, "FCACHE");
    snprintf(out_, sizeof(out_), "untouched");
    ASSERT_EQ(TARVVirtualSpaceImplementLayerSave("u-1", hash_, &space_, out_, sizeof(out_)), 0);
    EXPECT_STREQ(out_, "untouched");
    // An entry without layers is not kept, so the line saved above is gone and the file is empty.
    EXPECT_EQ(tarvtest::ReadFile(VSPACE_LAYER_FILE), "");

    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVVirtualSpaceImplementLayerSave(nullptr, hash_, &space_, out_, sizeof(out_)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// Feeds the rows to the check in table order with SNAPSHOT_ORG as the target. In stage 1 HA is
// skipped, the target acts and FCACHE is skipped; in stage 3 HA passes, the target is skipped and
// FCACHE acts.
TEST(VspaceStage, SkipReachedAndActOverTheRows)
{
    struct Step {
        int skip, reached, act;
        // Lets EXPECT_EQ compare the two vectors of steps as a whole.
        bool operator==(const Step &) const = default;
    };
    const struct {
        int stage;
        std::vector<Step> want;  // HA, SNAPSHOT_ORG, FCACHE
    } cases[] = {
        {1, {{1, 0, 0}, {0, 1, 1}, {1, 1, 0}}},
        {2, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}},
        {3, {{0, 0, 0}, {1, 1, 0}, {0, 1, 1}}},
        {4, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stage);
        // Declared outside the row loop because the check carries it from row to row: once the
        // target sets it, the rows above see it. In stage 4 it stays 0 even at the target.
        int reached = 0, act = 0;
        std::vector<Step> got;
        for (int type : {VSPACE_LAYER_HA, VSPACE_LAYER_SNAPSHOT_ORG, VSPACE_LAYER_FCACHE}) {
            // Cleared for each row, so that a 1 from the row before is not taken for this row's
            // answer.
            act = 0;
            const int skip =
                TARVVirtualSpaceImplementStageCheck(c.stage, type, VSPACE_LAYER_SNAPSHOT_ORG, &reached, &act);
            got.push_back({skip, reached, act});
        }
        EXPECT_EQ(got, c.want);
    }
}

}  // namespace
