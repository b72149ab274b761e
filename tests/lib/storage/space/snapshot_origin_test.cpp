#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "space_fixture.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "tarv/space.h"
#include "tarv/space_snapshot_origin.h"
#include "tarv_test.h"

namespace {

using tarvtest::Exists;
using tarvtest::WriteFile;

// One MiB is 2048 sectors of 512 bytes, the factor behind the sector counts below.
constexpr uint64_t kMiB = 1ull << 20;

class SnapshotOrigin : public ::testing::Test {
protected:
    void SetUp() override
    {
        dmsetup_ = tarvtest::InstallStandIn("/sbin/dmsetup", "", 0, true);
        // The tests place plain files and loop devices in here, so the directory has to exist
        // first.
        tarvtest::MakeDirs("/dev/mapper");
        tarvtest::SyslogClear();
    }
    // Frees the records made by Volume together with the list, so tests must not free them.
    void TearDown() override { TARVSpaceInfoListFree(list_); }

    // The record goes into list_, which owns it; the returned pointer is for changing fields and
    // is valid until TearDown. The device doubles as the pool path.
    SPACE_INFO *Volume(const std::string &ref, const std::string &dev, int type = SPACE_TYPE_VOLUME)
    {
        SPACE_INFO *s = TARVSpaceInfoAlloc();
        s->spaceType = type;
        snprintf(s->szRefPath, sizeof(s->szRefPath), "%s", ref.c_str());
        snprintf(s->szDevPath, sizeof(s->szDevPath), "%s", dev.c_str());
        snprintf(s->szPoolPath, sizeof(s->szPoolPath), "%s", dev.c_str());
        EXPECT_EQ(TARVSpaceInfoPush(&list_, s), 0);
        return s;
    }

    std::vector<std::string> Commands() const { return dmsetup_.CommandLines(); }
    // The commands run after the first n.
    std::vector<std::string> CommandsSince(size_t n) const
    {
        // Commands returns a new vector on each call, so it is kept in a variable for both
        // iterators to come from the same one. The minimum turns an n beyond the end into an empty
        // result.
        const auto all = Commands();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(n, all.size())), all.end());
    }

    tarvtest::StandIn dmsetup_{""};
    SPACE_INFO *list_ = nullptr;
};

// A name needs a positive number directly after "/volume". 12 gives vol12-origin, while 0, -3,
// USB1 and a missing number give null for both the name and the path.
TEST_F(SnapshotOrigin, NamesComeFromTheVolumeNumber)
{
    struct Case {
        const char *ref;
        const char *name;  // nullptr: none
        const char *path;
    };
    for (const Case &c : {Case{"/volume12", "vol12-origin", "/dev/mapper/vol12-origin"},
                          Case{"/volume1", "vol1-origin", "/dev/mapper/vol1-origin"}, Case{"/volume0", nullptr, nullptr},
                          Case{"/volume-3", nullptr, nullptr}, Case{"/volumeUSB1", nullptr, nullptr},
                          Case{"/volume", nullptr, nullptr}, Case{"", nullptr, nullptr}}) {
        SCOPED_TRACE(c.ref);
        char *name = SnapshotOriginNameGet(c.ref);
        char *path = SnapshotOriginDevPathGet(c.ref);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr);
            EXPECT_EQ(path, nullptr);
        } else {
            ASSERT_NE(name, nullptr);
            ASSERT_NE(path, nullptr);
            EXPECT_STREQ(name, c.name);
            EXPECT_STREQ(path, c.path);
        }
        // Reached with null in the refused cases too, so both free functions have to accept it.
        SnapshotOriginNameFree(name);
        SnapshotOriginDevPathFree(path);
    }
    EXPECT_EQ(SnapshotOriginNameGet(nullptr), nullptr);
}

TEST_F(SnapshotOrigin, SectorsOfDevicesOnly)
{
    tarvtest::LoopDevice dev(100 * kMiB, "/dev/md9");
    WriteFile("/tmp/plain", std::string(4096, 'x'));
    // 100 MiB is 104857600 bytes, and divided by 512 that is 204800 sectors.
    EXPECT_EQ(SnapshotOriginDevSectorsGet("/dev/md9"), 204800u);
    // The file holds 4096 bytes, yet the answer is 0 and not 8: a size is given for block devices
    // alone.
    EXPECT_EQ(SnapshotOriginDevSectorsGet("/tmp/plain"), 0u);
    EXPECT_EQ(SnapshotOriginDevSectorsGet("/dev/none"), 0u);
    EXPECT_EQ(SnapshotOriginDevSectorsGet(nullptr), 0u);
}

TEST_F(SnapshotOrigin, CreateFeedsTheTableToDmsetup)
{
    tarvtest::LoopDevice dev(100 * kMiB, "/dev/md9");
    char out[128] = "untouched";
    ASSERT_EQ(TARVSpaceSnapshotOriginCreate("/dev/md9", "/volume1", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "/dev/mapper/vol1-origin");
    const auto calls = dmsetup_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Commands(), std::vector<std::string>{"create vol1-origin"});
    // The table goes in through standard input and not as an argument. Its fields are the start
    // sector, the length in sectors, the target type and the device below.
    EXPECT_EQ(calls[0].input, "0 204800 snapshot-origin /dev/md9\n");

    // A failing dmsetup fails the call and leaves the buffer alone.
    dmsetup_.Answer("", 1);
    // The successful call above filled the buffer, so it is reset before checking that a failure
    // does not write to it.
    strcpy(out, "untouched");
    EXPECT_EQ(TARVSpaceSnapshotOriginCreate("/dev/md9", "/volume2", out, sizeof(out)), -1);
    EXPECT_STREQ(out, "untouched");
    EXPECT_TRUE(tarvtest::SyslogContains("Creating snapshot-origin of [echo 0 204800 snapshot-origin '/dev/md9' | "
                                         "dmsetup create vol2-origin 2>&1 > /dev/null] is failed"));
}

// The device path comes from space records and the layer map in "/tmp": whatever it holds
// reaches dmsetup as the one word it is.
TEST_F(SnapshotOrigin, DevicePathIsOneLiteralWord)
{
    // A space, a single quote and a command substitution: a shell that split or expanded the path
    // would change the table line compared below.
    const std::string odd = "/dev/a b'$(id)";
    tarvtest::LoopDevice dev(8 * kMiB, odd);
    char out[128] = "";
    ASSERT_EQ(TARVSpaceSnapshotOriginCreate(odd.c_str(), "/volume3", out, sizeof(out)), 0);
    const auto calls = dmsetup_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    // 8 MiB makes 16384 sectors, and the path appears unquoted, character for character.
    EXPECT_EQ(calls[0].input, "0 16384 snapshot-origin " + odd + "\n");
}

// Each case spoils one input and leaves the others usable, so the refusal can be traced to that
// input.
TEST_F(SnapshotOrigin, CreateRefusesWhatCannotBeNamedOrSized)
{
    tarvtest::LoopDevice dev(8 * kMiB, "/dev/md9");
    WriteFile("/tmp/plain", "");
    char out[128] = "";
    struct Case {
        const char *name;
        const char *dev;
        const char *ref;
        char *buf;
    };
    for (const Case &c : {Case{"no volume number", "/dev/md9", "/volumeUSB1", out},
                          Case{"no device", nullptr, "/volume1", out}, Case{"no buffer", "/dev/md9", "/volume1", nullptr},
                          Case{"size 0", "/tmp/plain", "/volume1", out}, Case{"missing device", "/dev/gone", "/volume1", out}}) {
        SCOPED_TRACE(c.name);
        // The size passed is that of the real buffer even when the pointer is null, so it is the
        // pointer that gets refused.
        EXPECT_EQ(TARVSpaceSnapshotOriginCreate(c.dev, c.ref, c.buf, sizeof(out)), -1);
    }
    // The refusals come before any command is run, so nothing has to be undone.
    EXPECT_TRUE(dmsetup_.Calls().empty());
}

// The blocks build on each other: what one leaves in the record is the starting point of the next.
TEST_F(SnapshotOrigin, CreateForSpaceOnlyWhenNoOriginDeviceExists)
{
    tarvtest::LoopDevice dev(100 * kMiB, "/dev/md9");
    SPACE_INFO *s = Volume("/volume1", "/dev/md9");
    {
        SCOPED_TRACE("the field names an existing device");
        // Lives until the end of this block. The field set below outlasts it and then names a
        // missing device, which is what the next block needs.
        tarvtest::LoopDevice origin(1 * kMiB, "/dev/mapper/vol1-origin");
        snprintf(s->szSnapOrgDev, sizeof(s->szSnapOrgDev), "/dev/mapper/vol1-origin");
        EXPECT_EQ(TARVSpaceSnapshotOriginCreateForSpace(s, "/dev/md9"), 0);
        EXPECT_TRUE(dmsetup_.Calls().empty());
    }
    {
        SCOPED_TRACE("the field names a device that is gone");
        EXPECT_EQ(TARVSpaceSnapshotOriginCreateForSpace(s, "/dev/md9"), 0);
        // The complete command list, since the block before ran nothing. A path in the field is
        // not enough to skip the create; the device must exist.
        EXPECT_EQ(Commands(), std::vector<std::string>{"create vol1-origin"});
        EXPECT_STREQ(s->szSnapOrgDev, "/dev/mapper/vol1-origin");
    }
    {
        SCOPED_TRACE("an empty field and a failing create");
        dmsetup_.Answer("", 1);
        // The block before filled the field, so it is emptied to show that a failed create does
        // not fill it.
        s->szSnapOrgDev[0] = '\0';
        EXPECT_EQ(TARVSpaceSnapshotOriginCreateForSpace(s, "/dev/md9"), -1);
        EXPECT_STREQ(s->szSnapOrgDev, "");
    }
    EXPECT_EQ(TARVSpaceSnapshotOriginCreateForSpace(nullptr, "/dev/md9"), -1);
}

// The update runs reload, suspend and resume in that order. Reload puts the new table in the
// inactive slot, suspend stops I/O, and resume makes the new table live. A failure before the
// suspend ends the sequence, while a failure of the suspend itself must still lead to the resume.
TEST_F(SnapshotOrigin, UpdateStopsAtTheFirstFailingStepButNeverLeavesTheDeviceSuspended)
{
    tarvtest::LoopDevice dev(100 * kMiB, "/dev/md9");
    SPACE_INFO *s = Volume("/volume1", "/dev/md9");
    {
        SCOPED_TRACE("no origin device: nothing to follow");
        // An empty field means the volume has no such layer, which counts as success.
        EXPECT_EQ(TARVSpaceSnapshotOriginUpdate(s, "/dev/md9"), 0);
        EXPECT_TRUE(dmsetup_.Calls().empty());
    }
    // No device is made at this path, so the update is seen to go by the field and not by what
    // exists.
    snprintf(s->szSnapOrgDev, sizeof(s->szSnapOrgDev), "/dev/mapper/vol1-origin");
    {
        SCOPED_TRACE("all three succeed");
        EXPECT_EQ(TARVSpaceSnapshotOriginUpdate(s, "/dev/md9"), 0);
        EXPECT_EQ(Commands(), (std::vector<std::string>{"reload vol1-origin", "suspend vol1-origin", "resume vol1-origin"}));
        EXPECT_EQ(dmsetup_.Calls()[0].input, "0 204800 snapshot-origin /dev/md9\n");
    }
    {
        SCOPED_TRACE("a failing reload");
        const size_t before = Commands().size();
        // Inside the script $1 is the dmsetup subcommand, so this one fails the reload and no
        // other step.
        dmsetup_.Script("[ \"$1\" = reload ] && exit 1");
        EXPECT_EQ(TARVSpaceSnapshotOriginUpdate(s, "/dev/md9"), -1);
        // The device was not suspended yet, so no resume may follow.
        EXPECT_EQ(CommandsSince(before), (std::vector<std::string>{"reload vol1-origin"}));
    }
    // A suspend that was started, whatever became of it, is followed by the resume: a
    // device left suspended would hold every write to its volume.
    const struct {
        const char *what;
        // In these scripts $$ is the process id of the shell running them, so the killed case ends
        // by a signal and has no exit status of its own.
        const char *script;
        // Only compared with null: set where the resume fails as well and has to leave its own log
        // line.
        const char *resumeScript;
    } suspends[] = {
        {"a failing suspend", "[ \"$1\" = suspend ] && exit 1", nullptr},
        {"a killed suspend", "[ \"$1\" = suspend ] && kill -9 $$", nullptr},
        {"a failing suspend and resume", "[ \"$1\" = suspend ] && exit 1; [ \"$1\" = resume ] && exit 1", "resume"},
    };
    for (const auto &c : suspends) {
        SCOPED_TRACE(c.what);
        tarvtest::SyslogClear();
        const size_t before = Commands().size();
        dmsetup_.Script(c.script);
        // The result stays -1 even when the resume works, because the suspend failed.
        EXPECT_EQ(TARVSpaceSnapshotOriginUpdate(s, "/dev/md9"), -1);
        EXPECT_EQ(CommandsSince(before),
                  (std::vector<std::string>{"reload vol1-origin", "suspend vol1-origin", "resume vol1-origin"}));
        EXPECT_TRUE(tarvtest::SyslogContains("Update size of snapshot-origin of /dev/md9 fail"));
        EXPECT_TRUE(tarvtest::SyslogContains(" in executing: dmsetup suspend vol1-origin  2>&1 > /dev/null"));
        // Compares two truth values, so a resume error that is logged without a failing resume is
        // caught as well.
        EXPECT_EQ(tarvtest::SyslogContains(" in executing: dmsetup resume vol1-origin  2>&1 > /dev/null"),
                  c.resumeScript != nullptr);
    }
    {
        SCOPED_TRACE("a failing resume");
        const size_t before = Commands().size();
        dmsetup_.Script("[ \"$1\" = resume ] && exit 1");
        EXPECT_EQ(TARVSpaceSnapshotOriginUpdate(s, "/dev/md9"), -1);
        EXPECT_EQ(CommandsSince(before),
                  (std::vector<std::string>{"reload vol1-origin", "suspend vol1-origin", "resume vol1-origin"}));
        EXPECT_TRUE(tarvtest::SyslogContains(" in executing: dmsetup resume vol1-origin  2>&1 > /dev/null"));
    }
    // The field still names a device, but no origin name can be formed from this path, and that is
    // an error rather than nothing to do.
    snprintf(s->szRefPath, sizeof(s->szRefPath), "/volumeUSB1");
    EXPECT_EQ(TARVSpaceSnapshotOriginUpdate(s, "/dev/md9"), -1);
}

TEST_F(SnapshotOrigin, RemoveOnlyTheVolumesOwnOriginDevice)
{
    SPACE_INFO *s = Volume("/volume1", "/dev/md9");
    {
        SCOPED_TRACE("another device");
        // The path is checked against the name derived from the volume number: volume 1 may remove
        // vol1-origin and not vol2-origin.
        EXPECT_EQ(SnapshotOriginDevRemove("/volume1", "/dev/mapper/vol2-origin"), -1);
        // A record that names the volume's own base device by mistake must not get that device
        // removed, and the field is kept.
        snprintf(s->szSnapOrgDev, sizeof(s->szSnapOrgDev), "/dev/md9");
        EXPECT_EQ(TARVSpaceSnapshotOriginRemove(s), -1);
        EXPECT_STREQ(s->szSnapOrgDev, "/dev/md9");
        EXPECT_TRUE(dmsetup_.Calls().empty());
    }
    {
        SCOPED_TRACE("dmsetup fails");
        dmsetup_.Answer("", 1);
        snprintf(s->szSnapOrgDev, sizeof(s->szSnapOrgDev), "/dev/mapper/vol1-origin");
        EXPECT_EQ(TARVSpaceSnapshotOriginRemove(s), -1);
        // The field survives a failed removal, so the record still names the device and the next
        // block can try again.
        EXPECT_STREQ(s->szSnapOrgDev, "/dev/mapper/vol1-origin");
    }
    {
        SCOPED_TRACE("removed");
        dmsetup_.Answer("", 0);
        const size_t before = Commands().size();
        EXPECT_EQ(TARVSpaceSnapshotOriginRemove(s), 0);
        EXPECT_EQ(CommandsSince(before), std::vector<std::string>{"remove vol1-origin"});
        // Emptied on success; this is what turns the second removal below into a no-op.
        EXPECT_STREQ(s->szSnapOrgDev, "");
    }
    const size_t before = Commands().size();
    EXPECT_EQ(TARVSpaceSnapshotOriginRemove(s), 0);  // nothing left to remove
    EXPECT_EQ(TARVSpaceSnapshotOriginRemove(nullptr), 0);
    EXPECT_TRUE(CommandsSince(before).empty());
}

TEST_F(SnapshotOrigin, InfoFillRecordsTheOriginDevicesOfVolumes)
{
    tarvtest::LoopDevice origin1(1 * kMiB, "/dev/mapper/vol1-origin");
    tarvtest::LoopDevice origin4(1 * kMiB, "/dev/mapper/vol4-origin");
    // A plain file with a fitting name, not a device, so volume 3 must stay without an entry.
    WriteFile("/dev/mapper/vol3-origin", "");
    SPACE_INFO *v1 = Volume("/volume1", "/dev/md2");
    SPACE_INFO *v2 = Volume("/volume2", "/dev/md3");
    SPACE_INFO *v3 = Volume("/volume3", "/dev/md4");
    // Its device vol4-origin does exist, so the empty field checked below comes from the space
    // type.
    SPACE_INFO *lun = Volume("/volume4", "/dev/md5", SPACE_TYPE_ISCSI_LUN);

    ASSERT_EQ(TARVSpaceSnapshotOriginInfoFill(list_), 0);
    EXPECT_STREQ(v1->szSnapOrgDev, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(v2->szSnapOrgDev, "");
    EXPECT_STREQ(v3->szSnapOrgDev, "");
    EXPECT_STREQ(lun->szSnapOrgDev, "");
    // A null list is an error here, whereas removing from a null space counts as success.
    EXPECT_EQ(TARVSpaceSnapshotOriginInfoFill(nullptr), -1);
}

// The first run removes leftover origin nodes and creates the marker; a later run that finds the
// marker leaves nodes alone. Otherwise each new start of the module would take away devices in
// use.
TEST_F(SnapshotOrigin, BootCleanupRunsOncePerMarker)
{
    // Plain files play the device nodes. The third name lacks the form of an origin device and
    // must survive the cleanup.
    for (const char *n : {"vol1-origin", "vol2-origin", "vg1-volume_1"})
        WriteFile(std::string("/dev/mapper/") + n, "");

    ASSERT_EQ(SnapshotOriginModuleInit(), 0);
    EXPECT_FALSE(Exists("/dev/mapper/vol1-origin"));
    EXPECT_FALSE(Exists("/dev/mapper/vol2-origin"));
    EXPECT_TRUE(Exists("/dev/mapper/vg1-volume_1"));
    struct stat st{};
    // lstat looks at the marker itself, where stat would follow a link and describe its target.
    ASSERT_EQ(lstat(SNAPSHOT_ORIGIN_INIT_MARKER, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);

    // Made after the marker was written, so its survival shows that the second run skipped the
    // cleanup.
    WriteFile("/dev/mapper/vol3-origin", "");
    ASSERT_EQ(SnapshotOriginModuleInit(), 0);
    EXPECT_TRUE(Exists("/dev/mapper/vol3-origin"));
}

// The marker lies in world-writable "/tmp": one planted by a user counts for nothing, and a
// link planted there is not followed.
TEST_F(SnapshotOrigin, PlantedMarkersDoNotCount)
{
    struct Case {
        const char *name;
        bool link;
    };
    for (const Case c : {Case{"owned by another user", false}, Case{"a symbolic link", true}}) {
        SCOPED_TRACE(c.name);
        // The previous round leaves a valid marker owned by root, which would make this round skip
        // the cleanup.
        unlink(SNAPSHOT_ORIGIN_INIT_MARKER);
        // Absent at the start, so if it exists afterwards, something was written through the link.
        unlink("/tmp/target");
        if (c.link)
            ASSERT_EQ(symlink("/tmp/target", SNAPSHOT_ORIGIN_INIT_MARKER), 0);
        else
            WriteFile(SNAPSHOT_ORIGIN_INIT_MARKER, "", 0644, 1000, 1000);
        // Set up again in each round: its removal is the sign that the planted marker did not
        // count.
        WriteFile("/dev/mapper/vol1-origin", "");

        ASSERT_EQ(SnapshotOriginModuleInit(), 0);
        EXPECT_FALSE(Exists("/dev/mapper/vol1-origin"));
        EXPECT_FALSE(Exists("/tmp/target"));
        struct stat st{};
        ASSERT_EQ(lstat(SNAPSHOT_ORIGIN_INIT_MARKER, &st), 0);
        // Seen through lstat, a link would not pass as a regular file, so the planted one must
        // have been replaced.
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
    }
}

}  // namespace

namespace {

// The switch over an appliance of two volumes on bare partitions (loop devices).
class SnapshotOriginSwitch : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        Base();
        // Appended to the usual defaults, so the other settings remain in place.
        disktest::WriteDefaults(std::string(disktest::kDefaults) + "supportsnapshot=\"yes\"\n");
        ASSERT_EQ(TLIBCFileLockCheckDir(), 0);
        tarvtest::MakeDirs("/dev/mapper");
        tarvtest::MakeDirs("/etc/space");
        // Starts as "no", so a "yes" read later must have been written by the switch.
        WriteFile(TLIB_INFO_CONF, "enable_snapshot_origin=\"no\"\n");
        dmsetup_ = tarvtest::InstallStandIn("/sbin/dmsetup", "", 0, true);
    }

    // Volume i lies on the third partition of its own disk: 1 is /volume1 on /dev/sdb3 and 2 is
    // /volume2 on /dev/sdc3. The map is written once, after the loop, with all the volumes in it.
    void Volumes(int count)
    {
        std::string spaces;
        for (int i = 1; i <= count; ++i) {
            const std::string dev = "/dev/sd" + std::string(1, static_cast<char>('a' + i)) + "3";
            const std::string ref = "/volume" + std::to_string(i);
            // Kept in the fixture, because a local loop device would be gone after its own round
            // of the loop.
            loops_.push_back(std::make_unique<tarvtest::LoopDevice>(8 * kMiB, dev));
            spaces += spacetest::MapSpace(dev, ref, "",
                                          "\t\t\t<volume path=\"" + ref + "\" dev_path=\"" + dev + "\">\n\t\t\t</volume>\n");
        }
        spacetest::WriteMap(spaces);
    }

    // Reads the switch from the configuration file, so the tests see what was stored and not just
    // what a call returned.
    static std::string Setting()
    {
        char value[16] = "";
        TLIBCFileGetKeyValue(TLIB_INFO_CONF, SNAPSHOT_ORIGIN_ENABLE_KEY, value, sizeof(value), 0);
        return value;
    }

    // Counts the origin layers in the map on disk. A map that does not exist counts as none.
    static int OriginLines()
    {
        const std::string map = Exists(VSPACE_LAYER_FILE) ? tarvtest::ReadFile(VSPACE_LAYER_FILE) : "";
        int n = 0;
        // Searching on from at + 1 steps past the current hit; starting at the same position would
        // find it forever.
        for (size_t at = map.find("SNAPSHOT_ORG:"); at != std::string::npos; at = map.find("SNAPSHOT_ORG:", at + 1))
            ++n;
        return n;
    }

    tarvtest::StandIn dmsetup_{""};
};

TEST_F(SnapshotOriginSwitch, EnableSucceedsWhenAnyVolumeGetsTheLayer)
{
    Volumes(2);
    // Fails just the create for volume 2, so one of the two volumes still gets its layer.
    dmsetup_.Script("[ \"$1\" = create ] && [ \"$2\" = vol2-origin ] && exit 1");

    ASSERT_EQ(TARVSpaceSnapshotOriginEnable(), 0) << tarvtest::ReadFile("/var/log/sandbox.syslog");
    EXPECT_EQ(Setting(), "yes");
    // The map must list the layer that was made and leave out the one that failed.
    EXPECT_EQ(OriginLines(), 1) << tarvtest::ReadFile(VSPACE_LAYER_FILE);
    EXPECT_NE(tarvtest::ReadFile(VSPACE_LAYER_FILE).find("SNAPSHOT_ORG:/dev/mapper/vol1-origin"), std::string::npos);
    EXPECT_TRUE(tarvtest::SyslogContains("failed to create snapshot-origin on [/volume2]"));
}

TEST_F(SnapshotOriginSwitch, EnableTurnsBackWhenEveryVolumeFails)
{
    Volumes(2);
    dmsetup_.Answer("", 1);
    EXPECT_EQ(TARVSpaceSnapshotOriginEnable(), -1);
    // Back at the value from SetUp: a failed enable must not leave the switch on with no layer
    // behind it.
    EXPECT_EQ(Setting(), "no");
    EXPECT_EQ(OriginLines(), 0);
}

TEST_F(SnapshotOriginSwitch, EnableWithoutVolumesAndDisableKeepsTheSetting)
{
    // With no volumes there is nothing that can fail, so the setting is stored and dmsetup is not
    // run. This differs from the case above, where volumes exist and none gets a layer.
    spacetest::WriteMap("");
    EXPECT_EQ(TARVSpaceSnapshotOriginEnable(), 0);
    EXPECT_EQ(Setting(), "yes");
    EXPECT_TRUE(dmsetup_.Calls().empty());

    Volumes(1);
    // The setting is already "yes" from the first call, and the new volume must still get its
    // layer.
    ASSERT_EQ(TARVSpaceSnapshotOriginEnable(), 0);
    ASSERT_EQ(OriginLines(), 1);
    ASSERT_EQ(TARVSpaceSnapshotOriginDisable(), 0) << tarvtest::ReadFile("/var/log/sandbox.syslog");
    EXPECT_EQ(OriginLines(), 0);
    // The whole history of the test: the enable without volumes added nothing, and the disable
    // removed exactly what the second one created.
    EXPECT_EQ(dmsetup_.CommandLines(), (std::vector<std::string>{"create vol1-origin", "remove vol1-origin"}));
    // Disabling takes the layers down but leaves the stored setting alone, so the setting does not
    // tell whether layers are present.
    EXPECT_EQ(Setting(), "yes");
}

}  // namespace
