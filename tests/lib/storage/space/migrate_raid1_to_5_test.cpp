#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../raid/md_fake.h"
#include "../raid/mdadm_standin.h"
#include "../virtual_space/vspace_fake.h"
#include "space/space_internal.h"
#include "space_fixture.h"
#include "tarv/raid.h"
#include "tarv/space.h"
#include "tarv/virtual_space.h"
#include "tarv_test.h"

namespace {

// The blocks, the array record and the first examine listings all start with this UUID. Finding it
// in a block after a failed run shows that the block was left alone.
constexpr char kOldUuid[] = "0aa11bb2:2cc33dd4:4ee55ff6:6aa77bb8";
// Appears only once a re-creation has succeeded, so a block or layer line that holds it was
// written after "-C".
constexpr char kNewUuid[] = "9f8e7d6c:5b4a3928:17062534:43526170";
// Every command the stand-ins ran, one line each ("mdadm -S /dev/md2"), in order across
// programs; superblock queries ("mdadm -E") are left out.
constexpr char kCommandLog[] = "/tmp/commands.log";
// Missing after Fresh(), which the md hook reads as a running array with no resync.
constexpr char kArrayState[] = "/tmp/md2.state";   // stopped, clean, resync or running
// While this file exists, "-C" is logged and then exits 1, before it changes members, listings or
// state.
constexpr char kCreateFails[] = "/tmp/mdadm.create.fails";
// Listings with the new UUID wait here until a successful "-C" copies them over those that "-E"
// answers from.
constexpr char kNewExamineDir[] = "/tmp/mdadm.examine.new";
// The migration's level switch ends up here, and the md hook takes its level from here: "raid5" is
// read as 5, anything else as 1.
constexpr char kLevelFile[] = "/sys/block/md2/md/level";
// Comes back as "-z 1024" in the expected "-C" lines, so a new value here needs those strings
// changed as well.
constexpr int kMemberKiB = 1024;

// One task event with its paths copied into strings, so that nothing depends on the callback's
// list after it returns. Spaces are compared by address: an event has to carry the very SPACE_INFO
// of the request.
struct Event {
    int code;
    std::vector<std::string> paths;
    SPACE_INFO *space;
    bool operator==(const Event &o) const { return code == o.code && paths == o.paths && space == o.space; }
};
// Global because the callback receives nothing but the event, so it has no way to reach the
// fixture. Fresh() empties it between cases.
std::vector<Event> g_events;

// Both a null list and an empty one are recorded as no paths, which the expected events write as
// {}.
void Record(SPACE_TASK_EVENT *e)
{
    std::vector<std::string> paths;
    for (int i = 0; e->data.pList != nullptr && i < e->data.pList->nItem; ++i)
        paths.emplace_back(TLIBCSzListGet(e->data.pList, i));
    g_events.push_back({e->code, paths, e->pSpace});
}

// Takes off the newline that the shell's echo adds, so "resync\n" compares equal to "resync".
std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// A missing file gives no lines, so a run without commands compares equal to an empty list. Text
// after the last newline is dropped: "a\nb" gives only "a".
std::vector<std::string> Lines(const std::string &path)
{
    std::vector<std::string> out;
    if (!tarvtest::Exists(path))
        return out;
    std::string text = tarvtest::ReadFile(path), line;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return out;
}

// Reads the semaphore behind the volume group lock without taking it; the hook below expects 0
// while the lock is held. semget() gets no create flag, so asking makes no new semaphore, and a
// missing lock file or semaphore gives -1.
int LockValue()
{
    const key_t key = ftok(SpaceLockFileGet(SPACE_LOCK_LVM_VG), 0);
    const int id = key == -1 ? -1 : semget(key, 1, 0);
    return id < 0 ? -1 : semctl(id, 0, GETVAL);
}

// Replaces the sleep of the RAID clock, so the wait for a resync polls without taking real time.
void NoSleep(unsigned) {}

// md2, a RAID 1 of sdb5 and sdc5 on loop-device disks sdb, sdc and sdd, each disk's
// block naming the array's old UUID. The "/sbin/mdadm" stand-in acts on the fixture as
// the tool acts on the kernel: "-S" stops the array, "-C" makes the named partitions its
// members with a new UUID, "-A" starts it again; the md fake answers from that state
// and from the level file, and a re-creation without "--assume-clean" resyncs for a while.
class MigrateRaid1To5 : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        Base();
        for (const char *d : {"sdb", "sdc", "sdd"})
            disks_.push_back(std::make_unique<tarvtest::LoopDevice>(1 << 20, std::string("/dev/") + d));
        mdadm_ = mdadmtest::Install();
        // For "-C /dev/md2", ${2#/dev/} leads to /sys/block/md2/md. The old dev-* entries are
        // removed first, then each /dev/sd* argument becomes an in_sync member in the next slot:
        // "/dev/sdb5 /dev/sdd5" gives slots 0 and 1. The final state is resync unless
        // "--assume-clean" was given. "-A" is looked for in second place because assembly names
        // the array first. "-E" finds its listing by turning slashes into underscores, and an
        // unknown device exits 1.
        mdadm_.Script(std::string("log=") + kCommandLog + "; state=" + kArrayState +
                      "\n"
                      "case \"$1\" in\n"
                      "-E)\n"
                      "  f=\"" + mdadmtest::kExamineDir + "/$(printf '%s' \"$2\" | tr / _)\"\n"
                      "  if [ -f \"$f\" ]; then cat \"$f\"; exit 0; fi\n"
                      "  exit 1;;\n"
                      "-S) echo \"mdadm $*\" >> $log; echo stopped > $state; exit 0;;\n"
                      "-C)\n"
                      "  echo \"mdadm $*\" >> $log\n"
                      "  [ -f " + kCreateFails + " ] && exit 1\n"
                      "  md=/sys/block/${2#/dev/}/md; sync=resync; slot=0\n"
                      "  rm -rf $md/dev-*\n"
                      "  for a in \"$@\"; do\n"
                      "    case \"$a\" in\n"
                      "    --assume-clean) sync=clean;;\n"
                      "    /dev/sd*) mkdir -p $md/dev-${a#/dev/}; echo in_sync > $md/dev-${a#/dev/}/state;\n"
                      "              echo $slot > $md/dev-${a#/dev/}/slot; slot=$((slot + 1));;\n"
                      "    esac\n"
                      "  done\n"
                      "  cp " + kNewExamineDir + "/* " + mdadmtest::kExamineDir + "/\n"
                      "  echo $sync > $state; exit 0;;\n"
                      "esac\n"
                      "if [ \"$2\" = -A ]; then echo \"mdadm $*\" >> $log; echo running > $state; exit 0; fi\n"
                      "exit 1");
        vgchange_ = tarvtest::InstallStandIn("/sbin/vgchange");
        RAID_CLOCK clock{nullptr, NoSleep};
        TARVRaidClockSet(&clock);
        Fresh();
    }

    // The appliance as it was before any migration, for each case of a table.
    void Fresh()
    {
        // Space() leaves its result in space_, so the space of the previous case is freed here; on
        // the first call it is null.
        TARVSpaceInfoListFree(space_);
        space_ = nullptr;
        for (const char *f : {kCommandLog, kArrayState, kCreateFails})
            std::remove(f);
        mdfake::Arrays().clear();
        // Members live here as dev-* entries. Without the removal, an sdd5 that an earlier
        // re-creation brought in would still stand beside the sdb5 and sdc5 of the next case.
        tarvtest::RemoveAll(mdfake::MdDir("md2"));
        mdfake::MdFile("md2", "level", "raid1\n");
        tarvtest::MakeDirs(kNewExamineDir);
        // sdd5 is no member at first, but it needs listings too, since a case may bring it in as
        // the new disk.
        for (const char *m : {"sdb5", "sdc5", "sdd5"}) {
            const std::string dev = std::string("/dev/") + m;
            // The listing's name with the directory cut off, so that the same name works under
            // kNewExamineDir; for /dev/sdb5 that is "/_dev_sdb5".
            const std::string name = mdadmtest::ExaminePath(dev).substr(strlen(mdadmtest::kExamineDir));
            mdadmtest::Examine(dev, mdadmtest::Listing12(dev, 2, "raid1", 2, "Active device 0", kOldUuid));
            tarvtest::WriteFile(kNewExamineDir + name,
                                mdadmtest::Listing12(dev, 2, "raid1", 2, "Active device 0", kNewUuid));
        }
        TLIBSZLIST *disks = TLIBCSzListAlloc(64);
        for (const char *d : {"/dev/sdb", "/dev/sdc", "/dev/sdd"})
            TLIBCSzListPush(&disks, d);
        // The loop devices live for the whole test, so blocks written by an earlier case would
        // still be on them.
        EXPECT_EQ(TARVSpaceDiskBlockRemove(disks), 0);
        TLIBCSzListFree(disks);
        // Calls are counted per case: a migration that succeeds is expected to show exactly two of
        // vgchange, whatever ran before.
        mdadmtest::ForgetCalls(mdadm_);
        mdadmtest::ForgetCalls(vgchange_);
        // Takes back a failing body that the previous case may have set.
        VgChange("exit 0");
        vspacetest::Install();
        // Two sync queries will report a resync before it counts as finished. The two flags start
        // true, and the hook can only turn them false.
        resyncLeft_ = 2;
        resyncAnswers_ = 0;
        levelKeptWhileSyncing_ = true;
        lockHeldWhileSyncing_ = true;
        g_events.clear();
        tarvtest::SyslogClear();
    }

    void TearDown() override
    {
        // The clock, the lock bound and the layer table are set outside the fixture, so without
        // these resets a one-second bound or the fake table would carry over into the next test of
        // the process.
        TARVRaidClockSet(nullptr);
        tarv::space::SpaceVgLockSecondsSet(0);
        TARVSpaceInfoListFree(space_);
        TARVVirtualSpaceImplementTableSet(nullptr);
        SpaceAppliance::TearDown();
    }

    // The vgchange stand-in logs its call, then runs the body.
    void VgChange(const std::string &body) const
    {
        // The log line comes before the body, so a call is recorded even when the body makes it
        // fail.
        vgchange_.Script(std::string("echo \"vgchange $*\" >> ") + kCommandLog + "\n" + body);
    }

    // Makes md2 as the kernel shows it, with a failed member when given, and the record
    // of it that a space enumeration hands out.
    RAID_INFO *Array(const std::string &failed = "")
    {
        mdfake::Array &a = spacetest::AddArray("md2", 1, {"sdb5", "sdc5"});
        if (!failed.empty())
            mdfake::Member("md2", failed, "faulty", "none");
        // The first size is in KiB and the second in bytes: 1024 * 1024 = 1048576. A mirror holds
        // what one member holds, so the two disks are not added up.
        a.info.size = kMemberKiB;
        a.size = kMemberKiB * 1024ull;
        a.before = [this](mdfake::Array &arr, mdfake::Request r) {
            const std::string state = tarvtest::Exists(kArrayState) ? Trim(tarvtest::ReadFile(kArrayState)) : "";
            arr.state = state == "stopped" ? mdfake::State::kStopped : mdfake::State::kRunning;
            arr.info.level = Trim(tarvtest::ReadFile(kLevelFile)) == "raid5" ? 5 : 1;
            // Only sync queries may use up the countdown; otherwise the length of the resync would
            // depend on how often other things are asked.
            if (r != mdfake::Request::kSync)
                return;
            arr.sync = {0, 0, 0};
            // With resyncLeft_ at 2, the first two sync queries report a resync and the third
            // reports none, so resyncAnswers_ ends at 2. After "--assume-clean" the state is clean
            // and the countdown is not touched.
            if (state == "resync" && resyncLeft_ > 0) {
                --resyncLeft_;
                arr.sync = {1, 10, 100};
                ++resyncAnswers_;
                // Combined with the former value, so a single answer given at the wrong level, or
                // without the lock, stays visible until the end of the case.
                levelKeptWhileSyncing_ = levelKeptWhileSyncing_ && Trim(tarvtest::ReadFile(kLevelFile)) == "raid1";
                lockHeldWhileSyncing_ = lockHeldWhileSyncing_ && LockValue() == 0;
            }
        };
        RAID_INFO *raid = nullptr;
        // The record comes from the library's own query, and the UUID is then set by hand to match
        // the blocks and listings.
        EXPECT_EQ(TARVRaidInfoGet("/dev/md2", &raid), 1);
        if (raid != nullptr)
            snprintf(raid->szUUID, sizeof(raid->szUUID), "%s", kOldUuid);
        return raid;
    }

    // A space on the array: a volume of vg1, a pool of vg1 with the given LVs, or a plain
    // volume on md2 itself without a group.
    enum class Kind { kVgVolume, kPool, kPlain };
    // Puts the array record on the space's RAID list and keeps the space in space_, which Fresh()
    // or TearDown() frees. Callers must free neither of them.
    SPACE_INFO *Space(Kind kind, RAID_INFO *raid, const std::vector<int> &lvTypes = {})
    {
        SPACE_INFO *s = TARVSpaceInfoAlloc();
        const bool plain = kind == Kind::kPlain;
        // A plain volume sits right on the array, so its device path and its pool path are both
        // /dev/md2. A pool is named by its group, and a volume in a group has a device path of its
        // own.
        snprintf(s->szDevPath, sizeof(s->szDevPath), "%s",
                 plain ? "/dev/md2" : kind == Kind::kPool ? "/dev/vg1" : "/dev/vg1/volume_1");
        snprintf(s->szPoolPath, sizeof(s->szPoolPath), "%s", plain ? "/dev/md2" : "/dev/vg1");
        // Events 10 and 11 carry this path, so for a pool they show SPACE_MAP_REF_POOL where a
        // volume shows /volume1.
        snprintf(s->szRefPath, sizeof(s->szRefPath), "%s", kind == Kind::kPool ? SPACE_MAP_REF_POOL : "/volume1");
        s->spaceType = kind == Kind::kPool ? SPACE_TYPE_STORAGE_POOL : SPACE_TYPE_VOLUME;
        s->deviceType = plain ? SPACE_DEVICE_PLAIN : SPACE_DEVICE_HYBRID;
        if (!plain) {
            s->pVG = TARVLVMVGInfoAlloc();
            snprintf(s->pVG->szPath, sizeof(s->pVG->szPath), "/dev/vg1");
            snprintf(s->pVG->szUUID, sizeof(s->pVG->szUUID), "%s", spacetest::kVgUuid);
            s->pVG->designedPVs = 1;
            int n = 0;
            // The types {SPACE_TYPE_ISCSI_LUN, SPACE_TYPE_VOLUME} become lv_0 and lv_1. Without
            // types the group has no LVs at all.
            for (int type : lvTypes) {
                LVM_LV_INFO *lv = TARVLVMLVInfoAlloc();
                snprintf(lv->szName, sizeof(lv->szName), "lv_%d", n++);
                lv->type = type;
                TARVLVMLVInfoListAppend(&s->pVG->lvList, lv);
            }
        }
        TARVRaidListPush(&s->pRaidList, raid);
        s->pRaidList->refCount = 1;
        space_ = s;
        // Has to come after the fields above, since the blocks take their space type and path from
        // them.
        WriteBlocks(s);
        return s;
    }

    // The space's block, naming the old UUID, on both disks of the array.
    static void WriteBlocks(const SPACE_INFO *s)
    {
        TARV_BLOCK *b = TARVSpaceBlockAlloc();
        TARVSpaceBlockReset(b);
        strcpy(b->szMagic, TARV_BLOCK_MAGIC);
        b->spaceType = static_cast<uint32_t>(s->spaceType);
        // Copies the terminating zero as well: 9 bytes for "/volume1".
        memcpy(b->szSpacePath, s->szRefPath, strlen(s->szRefPath) + 1);
        TLIBCSzListPush(&b->pRaidUUIDs, kOldUuid);
        // sdd gets no block, so a block found there after a migration was written by that
        // migration.
        TLIBSZLIST *disks = TLIBCSzListAlloc(64);
        TLIBCSzListPush(&disks, "/dev/sdb");
        TLIBCSzListPush(&disks, "/dev/sdc");
        EXPECT_EQ(TARVSpaceDiskBlockSet(disks, b), 0);
        TLIBCSzListFree(disks);
        TARVSpaceBlockFree(b);
    }

    // Only a return of 1 counts as a block that was read; otherwise the list stays empty and a
    // comparison with a UUID fails.
    static std::vector<std::string> BlockUuids(const std::string &disk)
    {
        TARV_BLOCK *b = TARVSpaceBlockAlloc();
        std::vector<std::string> out;
        if (TARVSpaceDiskBlockGet(disk.c_str(), b) == 1)
            for (int i = 0; i < b->pRaidUUIDs->nItem; ++i)
                out.emplace_back(TLIBCSzListGet(b->pRaidUUIDs, i));
        TARVSpaceBlockFree(b);
        return out;
    }

    // Holds pointers to the space and its first array, not copies, so it is valid only as long as
    // the space is. The member to keep comes before the new one.
    static RAID1_TO_5_REQ Request(SPACE_INFO *s, const char *disk, const char *newDisk)
    {
        return RAID1_TO_5_REQ{s, s->pRaidList->pInfo, disk, newDisk, Record};
    }

    // The events of a run that got as far as the array, whether it then succeeded or failed. Event
    // 5 stands between 10 and 11, and 8 and 9 enclose these three when volumes are affected: 8,
    // 10, 5, 11, 9 for a volume, but 10, 5, 11 for a pool of LUNs only.
    static std::vector<Event> Events(SPACE_INFO *s, bool volume)
    {
        std::vector<Event> want;
        if (volume)
            want.push_back({8, {}, s});
        want.push_back({10, {s->szRefPath}, s});
        want.push_back({5, {"/dev/md2"}, s});
        want.push_back({11, {s->szRefPath}, s});
        if (volume)
            want.push_back({9, {}, s});
        return want;
    }

    // Takes the lock and gives it back instead of just reading the semaphore, so a true answer
    // also leaves it free for the next case.
    static bool LockIsFree()
    {
        const int id = TARVSpaceLock(SPACE_LOCK_LVM_VG, 1);
        return id >= 0 && TARVSpaceUnlock(id) == 0;
    }

    // Counts messages, not occurrences: a message that contains the text twice adds one.
    static int Count(const std::string &text)
    {
        int n = 0;
        for (const std::string &m : tarvtest::SyslogMessages())
            n += m.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    tarvtest::StandIn mdadm_{""};
    tarvtest::StandIn vgchange_{""};
    SPACE_INFO *space_ = nullptr;
    // Destroyed with the fixture object, after TearDown() has run, so the disks are still there
    // during the cleanup.
    std::vector<std::unique_ptr<tarvtest::LoopDevice>> disks_;
    int resyncLeft_ = 2;
    int resyncAnswers_ = 0;
    bool levelKeptWhileSyncing_ = true;
    bool lockHeldWhileSyncing_ = true;
};

// With both members in sync their data is already the same, so the mirror is made again with
// "--assume-clean". When sdd5 takes the place of the failed sdc5 it has yet to receive the data,
// so the flag must be absent and the resync waited for.
TEST_F(MigrateRaid1To5, MakesTheMirrorARaid5OfTheKeptAndTheNewDisk)
{
    const struct {
        const char *name;
        const char *failed;   // member in the faulty state
        const char *newDisk;
        const char *create;   // the re-creation's command line
        bool resyncs;
    } cases[] = {
        {"both in sync", "", "/dev/sdc5",
         "mdadm -C /dev/md2 -e 1.2 -amd --assume-clean -R -l1 -n2 -x0 -z 1024 /dev/sdb5 /dev/sdc5", false},
        {"second member failed", "sdc5", "/dev/sdd5",
         "mdadm -C /dev/md2 -e 1.2 -amd -R -l1 -n2 -x0 -z 1024 /dev/sdb5 /dev/sdd5", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        SPACE_INFO *s = Space(Kind::kVgVolume, Array(c.failed));
        const RAID1_TO_5_REQ req = Request(s, "/dev/sdb5", c.newDisk);

        ASSERT_EQ(TARVSpaceMigrateRaid1To5(&req), 0);
        EXPECT_EQ(g_events, Events(s, true));
        // The group lies on the array, so it has to go down before the stop and can come up only
        // after the re-creation.
        EXPECT_EQ(Lines(kCommandLog), (std::vector<std::string>{"vgchange -an /dev/vg1", "mdadm -S /dev/md2", c.create,
                                                                 "vgchange -ay /dev/vg1"}));
        EXPECT_EQ(tarvtest::ReadFile(kLevelFile), "raid5\n");
        // The first 8 characters of a partition name its disk: "/dev/sdd5" becomes "/dev/sdd".
        for (const std::string &disk : {std::string("/dev/sdb"), std::string(c.newDisk).substr(0, 8)})
            EXPECT_EQ(BlockUuids(disk), std::vector<std::string>{kNewUuid}) << disk;
        EXPECT_TRUE(LockIsFree());
        // The level changes only once the new mirror is in sync, and the lock is held
        // through the wait.
        EXPECT_EQ(resyncAnswers_, c.resyncs ? 2 : 0);
        EXPECT_TRUE(levelKeptWhileSyncing_);
        EXPECT_TRUE(lockHeldWhileSyncing_);
        EXPECT_EQ(vgchange_.Calls().size(), 2u);
    }
}

TEST_F(MigrateRaid1To5, RefusesABadRequestBeforeTouchingAnything)
{
    // sdc5 is failed from the start, so that the same array can also serve the row that asks to
    // keep the failed member.
    SPACE_INFO *s = Space(Kind::kVgVolume, Array("sdc5"));
    RAID_INFO *raid = s->pRaidList->pInfo;
    // A copy, because a changed level on the shared record would spoil the other rows. It is on no
    // space's list and is freed at the end of the test.
    RAID_INFO *raid5 = TARVRaidInfoDup(raid);
    raid5->level = RAID_LEVEL_RAID5;
    const struct {
        const char *name;
        RAID1_TO_5_REQ req;
    } cases[] = {
        {"kept disk is the failed member", {s, raid, "/dev/sdc5", "/dev/sdd5", Record}},
        {"kept disk is not a member", {s, raid, "/dev/sdd5", "/dev/sdc5", Record}},
        {"kept disk on another partition of a member's disk", {s, raid, "/dev/sdb6", "/dev/sdd5", Record}},
        {"new disk is the kept disk", {s, raid, "/dev/sdb5", "/dev/sdb5", Record}},
        {"no new disk", {s, raid, "/dev/sdb5", nullptr, Record}},
        {"empty new disk", {s, raid, "/dev/sdb5", "", Record}},
        {"no disk", {s, raid, nullptr, "/dev/sdd5", Record}},
        {"no array", {s, nullptr, "/dev/sdb5", "/dev/sdd5", Record}},
        {"no space", {nullptr, raid, "/dev/sdb5", "/dev/sdd5", Record}},
        {"not a mirror", {s, raid5, "/dev/sdb5", "/dev/sdd5", Record}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so that exactly one message can be demanded from each request.
        tarvtest::SyslogClear();
        EXPECT_EQ(TARVSpaceMigrateRaid1To5(&c.req), -1);
        EXPECT_TRUE(g_events.empty());
        EXPECT_EQ(Count("bad parameters"), 1);
    }
    EXPECT_EQ(TARVSpaceMigrateRaid1To5(nullptr), -1);
    // No lock was ever taken (its file is made by the first take), no command ran.
    EXPECT_FALSE(tarvtest::Exists(SpaceLockFileGet(SPACE_LOCK_LVM_VG)));
    EXPECT_TRUE(mdadm_.Calls().empty());
    EXPECT_TRUE(vgchange_.Calls().empty());
    EXPECT_EQ(BlockUuids("/dev/sdb"), std::vector<std::string>{kOldUuid});
    TARVRaidInfoFree(raid5);
}

// The re-creation succeeds and only the write of the level fails. The call then reports failure,
// but the mirror stays with its two disks, a group is activated again, and the events are the same
// as after a success.
TEST_F(MigrateRaid1To5, AFailedLevelSwitchLeavesTheMirror)
{
    // A layer entry keyed by the old UUID. Neither round may change it or call the layer
    // functions.
    const std::string snapLine =
        std::string(kOldUuid) + "=\"SPACE:/dev/md2,SNAPSHOT_ORG:/dev/mapper/snaporg2,REFERENCE:/volume1\"\n";
    for (Kind kind : {Kind::kVgVolume, Kind::kPlain}) {
        const bool vg = kind == Kind::kVgVolume;
        SCOPED_TRACE(vg ? "volume of a group" : "plain volume");
        Fresh();
        tarvtest::WriteFile(VSPACE_LAYER_FILE, snapLine);
        SPACE_INFO *s = Space(kind, Array());
        // Root writes anything but a read-only mount.
        ASSERT_EQ(mount(kLevelFile, kLevelFile, nullptr, MS_BIND, nullptr), 0) << strerror(errno);
        // Linux ignores the read-only flag on the call that makes a bind mount, so it takes this
        // second call, a remount, to set it.
        ASSERT_EQ(mount(nullptr, kLevelFile, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0) << strerror(errno);
        const RAID1_TO_5_REQ req = Request(s, "/dev/sdb5", "/dev/sdc5");

        EXPECT_EQ(TARVSpaceMigrateRaid1To5(&req), -1);
        // Comes off right after the call, because Fresh() has to remove and rewrite the level file
        // in the next round.
        umount(kLevelFile);
        RAID_INFO *now = nullptr;
        ASSERT_EQ(TARVRaidInfoGet("/dev/md2", &now), 1);
        EXPECT_EQ(now->level, RAID_LEVEL_RAID1);
        EXPECT_EQ(now->raidDisks, 2);
        TARVRaidInfoFree(now);
        EXPECT_EQ(tarvtest::ReadFile(kLevelFile), "raid1\n");
        std::vector<std::string> commands = {"mdadm -S /dev/md2",
                                             "mdadm -C /dev/md2 -e 1.2 -amd --assume-clean -R -l1 -n2 -x0 -z 1024 "
                                             "/dev/sdb5 /dev/sdc5"};
        // A plain volume has no group, so its run consists of the two mdadm commands alone.
        if (vg) {
            commands.insert(commands.begin(), "vgchange -an /dev/vg1");
            commands.emplace_back("vgchange -ay /dev/vg1");
        }
        EXPECT_EQ(Lines(kCommandLog), commands);
        for (const char *disk : {"/dev/sdb", "/dev/sdc"})
            EXPECT_EQ(BlockUuids(disk), std::vector<std::string>{kOldUuid}) << disk;
        EXPECT_EQ(tarvtest::ReadFile(VSPACE_LAYER_FILE), snapLine);
        EXPECT_TRUE(vspacetest::g_calls.empty());
        EXPECT_EQ(g_events, Events(s, true));
        // The text stops at "errno=", so the check does not depend on which error the read-only
        // mount gives.
        EXPECT_EQ(Count("Failed to change '/dev/md2' (RAID-1) to (RAID-5), errno="), 1);
        EXPECT_EQ(Count("failed to migrate RAID /dev/md2"), 1);
        EXPECT_TRUE(LockIsFree());
    }
}

// The array is already stopped when "-C" fails. The way back is to assemble it from both old
// members under the old UUID, and only then to activate the group again.
TEST_F(MigrateRaid1To5, AFailedReCreationPutsTheOldArrayBack)
{
    SPACE_INFO *s = Space(Kind::kVgVolume, Array());
    tarvtest::WriteFile(kCreateFails, "");
    const RAID1_TO_5_REQ req = Request(s, "/dev/sdb5", "/dev/sdc5");

    EXPECT_EQ(TARVSpaceMigrateRaid1To5(&req), -1);
    EXPECT_EQ(Lines(kCommandLog),
              (std::vector<std::string>{
                  "vgchange -an /dev/vg1", "mdadm -S /dev/md2",
                  "mdadm -C /dev/md2 -e 1.2 -amd --assume-clean -R -l1 -n2 -x0 -z 1024 /dev/sdb5 /dev/sdc5",
                  std::string("mdadm /dev/md2 -A -u ") + kOldUuid + " --run /dev/sdb5 /dev/sdc5",
                  "vgchange -ay /dev/vg1"}));
    EXPECT_EQ(Count("Failed to create /dev/md2 (RAID-1): designed: 2, spare: 0"), 1);
    EXPECT_EQ(tarvtest::ReadFile(kLevelFile), "raid1\n");
    EXPECT_EQ(BlockUuids("/dev/sdb"), std::vector<std::string>{kOldUuid});
    EXPECT_EQ(g_events, Events(s, true));
    EXPECT_TRUE(LockIsFree());
}

// In the first case the array work is complete and the level is raid5, yet the call fails because
// the group stays down after two tries. In the second the failure comes before the stop, so no
// mdadm command runs and the level stays raid1.
TEST_F(MigrateRaid1To5, TheVolumeGroupThatWillNotComeBackFailsTheCall)
{
    const struct {
        const char *name;
        // The body run after the call has been logged: it exits 5 for one of "-ay" and "-an", and
        // 0 for the other.
        const char *vgchange;
        std::vector<std::string> commands;
        int activateFailures;
        const char *level;
    } cases[] = {
        {"activation fails twice", "[ \"$1\" = -ay ] && exit 5; exit 0",
         {"vgchange -an /dev/vg1", "mdadm -S /dev/md2",
          "mdadm -C /dev/md2 -e 1.2 -amd --assume-clean -R -l1 -n2 -x0 -z 1024 /dev/sdb5 /dev/sdc5",
          "vgchange -ay /dev/vg1", "vgchange -ay /dev/vg1"},
         2, "raid5\n"},
        // The tool may have taken some volumes down before it failed: they are brought
        // back, and the array is left alone.
        {"deactivation fails", "[ \"$1\" = -an ] && exit 5; exit 0",
         {"vgchange -an /dev/vg1", "vgchange -ay /dev/vg1"}, 0, "raid1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        SPACE_INFO *s = Space(Kind::kVgVolume, Array());
        // Has to follow Fresh(), which installs the body that succeeds.
        VgChange(c.vgchange);
        const RAID1_TO_5_REQ req = Request(s, "/dev/sdb5", "/dev/sdc5");

        EXPECT_EQ(TARVSpaceMigrateRaid1To5(&req), -1);
        EXPECT_EQ(Lines(kCommandLog), c.commands);
        EXPECT_EQ(Count("Failed to activate /dev/vg1"), c.activateFailures);
        EXPECT_EQ(tarvtest::ReadFile(kLevelFile), c.level);
        // On both ways out, the 8 that opens the run must still be answered by a 9 at its end.
        EXPECT_EQ(g_events.front().code, 8);
        EXPECT_EQ(g_events.back().code, 9);
        EXPECT_TRUE(LockIsFree());
    }
}

TEST_F(MigrateRaid1To5, ALockHeldElsewhereStopsItBeforeAnyCommand)
{
    SPACE_INFO *s = Space(Kind::kVgVolume, Array());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child takes the lock, reports over the pipe whether it got it, and then sleeps so that
    // the lock stays held while the parent tries.
    const pid_t holder = fork();
    if (holder == 0) {
        const char ok = TARVSpaceLock(SPACE_LOCK_LVM_VG, -1) >= 0 ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        // The child must not leave this branch, or it would run the rest of the test a second
        // time.
        for (;;)
            pause();
    }
    // Registered before the checks below, as a failed ASSERT returns from the test at once.
    children_.push_back(holder);
    char got = 0;
    // Blocks until the child has tried for the lock, so the migration cannot get there first.
    ASSERT_EQ(read(ready[0], &got, 1), 1);
    ASSERT_EQ(got, 'y');
    const RAID1_TO_5_REQ req = Request(s, "/dev/sdb5", "/dev/sdc5");

    // Waited for, within the bound (a second here), then given up.
    tarv::space::SpaceVgLockSecondsSet(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TARVSpaceMigrateRaid1To5(&req), -1);
    const auto took = std::chrono::steady_clock::now() - start;
    // At least one second shows that the call waited instead of giving up at the first try; less
    // than five shows that it did give up.
    EXPECT_GE(took, std::chrono::seconds(1));
    EXPECT_LT(took, std::chrono::seconds(5));
    // Event 5 is missing because the array was never reached, but 8 and 10 still get their closing
    // 9 and 11.
    EXPECT_EQ(g_events, (std::vector<Event>{{8, {}, s}, {10, {"/volume1"}, s}, {11, {"/volume1"}, s}, {9, {}, s}}));
    EXPECT_TRUE(mdadm_.Calls().empty());
    EXPECT_TRUE(vgchange_.Calls().empty());
    EXPECT_EQ(Count("lock 'storage manager failed, tarverr=[0x2E00"), 1);
    close(ready[0]);
    close(ready[1]);
}

// Layer entries are keyed by the array's UUID, which the re-creation changes. The key has to
// follow, or the entry would name an array that no longer exists; the rest of the line must stay
// as it was.
TEST_F(MigrateRaid1To5, ThePlainSpaceLayersMoveToTheNewUuid)
{
    const std::string entry = "=\"SPACE:/dev/md2,SNAPSHOT_ORG:/dev/mapper/snaporg2,REFERENCE:/volume1\"\n";
    tarvtest::WriteFile(VSPACE_LAYER_FILE, kOldUuid + entry);
    SPACE_INFO *s = Space(Kind::kPlain, Array());
    const RAID1_TO_5_REQ req = Request(s, "/dev/sdb5", "/dev/sdc5");

    ASSERT_EQ(TARVSpaceMigrateRaid1To5(&req), 0);
    EXPECT_EQ(tarvtest::ReadFile(VSPACE_LAYER_FILE), kNewUuid + entry);
    EXPECT_EQ(vspacetest::g_calls, std::vector<std::string>{"SNAPSHOT_ORG Change 2"});
    // The caller's own record is updated too, not just the layer file and the blocks.
    EXPECT_STREQ(s->pRaidList->pInfo->szUUID, kNewUuid);
    EXPECT_TRUE(vgchange_.Calls().empty());
    EXPECT_EQ(Lines(kCommandLog),
              (std::vector<std::string>{
                  "mdadm -S /dev/md2",
                  "mdadm -C /dev/md2 -e 1.2 -amd --assume-clean -R -l1 -n2 -x0 -z 1024 /dev/sdb5 /dev/sdc5"}));
    EXPECT_EQ(g_events, Events(s, true));
    for (const char *disk : {"/dev/sdb", "/dev/sdc"})
        EXPECT_EQ(BlockUuids(disk), std::vector<std::string>{kNewUuid}) << disk;
}

// Events 8 and 9 are expected as soon as one LV is a volume, wherever it stands: in the first row
// it comes after a LUN.
TEST_F(MigrateRaid1To5, APoolTellsOfVolumesOnlyWhenItHoldsOne)
{
    const struct {
        const char *name;
        std::vector<int> lvTypes;
        bool volumeEvents;
    } cases[] = {
        {"a volume and a LUN", {SPACE_TYPE_ISCSI_LUN, SPACE_TYPE_VOLUME}, true},
        {"LUNs only", {SPACE_TYPE_ISCSI_LUN, SPACE_TYPE_ISCSI_LUN}, false},
        {"no volumes at all", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        SPACE_INFO *s = Space(Kind::kPool, Array(), c.lvTypes);
        const RAID1_TO_5_REQ req = Request(s, "/dev/sdb5", "/dev/sdc5");
        EXPECT_EQ(TARVSpaceMigrateRaid1To5(&req), 0);
        EXPECT_EQ(g_events, Events(s, c.volumeEvents));
    }
}

// Calls the notifier directly. A path arrives as a list with that one entry, and a null path as no
// paths.
TEST_F(MigrateRaid1To5, NotifyBuildsAListOfAtMostOnePath)
{
    SPACE_INFO *s = Space(Kind::kPlain, Array());
    RAID1_TO_5_REQ req = Request(s, "/dev/sdb5", "/dev/sdc5");
    SpaceMigrateRaid1To5DiskNotify(&req, 10, "/volume1");
    SpaceMigrateRaid1To5DiskNotify(&req, 8, nullptr);
    EXPECT_EQ(g_events, (std::vector<Event>{{10, {"/volume1"}, s}, {8, {}, s}}));
    // Without a callback, or without a request at all, the notifier must return quietly, so the
    // count stays at the two events from above.
    req.pfnCallback = nullptr;
    SpaceMigrateRaid1To5DiskNotify(&req, 11, "/volume1");
    SpaceMigrateRaid1To5DiskNotify(nullptr, 11, "/volume1");
    EXPECT_EQ(g_events.size(), 2u);
}

}  // namespace
