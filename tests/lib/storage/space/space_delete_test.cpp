#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../raid/mdadm_standin.h"
#include "../virtual_space/vspace_fake.h"
#include "lock_holder.h"
#include "space/space_internal.h"
#include "space_fixture.h"
#include "tarv/error.h"
#include "tarv/ha.h"
#include "tarv/halib.h"
#include "tarv/lock.h"
#include "tarv/lvm.h"
#include "tarv/raid.h"
#include "tarv/space.h"
#include "tarv/virtual_space.h"
#include "tarv_test.h"

namespace {

using Lines = std::vector<std::string>;
using lvmtest::LvmArrays;

constexpr uint64_t kDiskBytes = 1 << 20;
const char kMd2Uuid[] = "2a7a3e0c:5d2f9a41:8c6e2b17:f04d9302";
const char kMd3Uuid[] = "3a7a3e0c:5d2f9a41:8c6e2b17:f04d9303";
const char kMd4Uuid[] = "4a7a3e0c:5d2f9a41:8c6e2b17:f04d9304";
const char kMd5Uuid[] = "5a7a3e0c:5d2f9a41:8c6e2b17:f04d9305";
const char kLvUuid[] = "LvOwn0-0000-1111-2222-3333-4444-555555";
const char kVol1Uuid[] = "Vol1aa-0000-1111-2222-3333-4444-555555";
const char kVol2Uuid[] = "Vol2bb-0000-1111-2222-3333-4444-555555";
const char kAreaUuid[] = "AreaCC-0000-1111-2222-3333-4444-555555";
// "-S" of the mdadm stand-in leaves a file here for the array; the md fake then answers
// for it as for a stopped array.
const char kStoppedDir[] = "/tmp/md.stopped";
const char kStopFails[] = "/tmp/mdadm.stop.fails";
const char kHaLog[] = "/tmp/ha_standin.log";

time_t g_now = 1700000000;
// The clock moves on by one at each reading, so no two readings are equal.
time_t FakeNow() { return g_now++; }

bool VGExists(const std::string &vg) { return tarvtest::Run({"/sbin/vgs", vg}).status == 0; }
bool PVExists(const std::string &pv) { return tarvtest::Run({"/sbin/pvs", pv}).status == 0; }
bool LVExists(const std::string &lv) { return tarvtest::Run({"/sbin/lvs", lv}).status == 0; }

// The bytes of a disk where its block lies.
std::string BlockBytes(const std::string &disk)
{
    // The filler is not zero, so a buffer that was never read cannot pass for a cleared block.
    std::string bytes(1368, 'x');
    const int fd = open(disk.c_str(), O_RDONLY);
    // A short read counts as a failure too. The word put in its place matches neither a zeroed
    // block nor the magic, so both kinds of check fail on it.
    if (fd < 0 || pread(fd, bytes.data(), bytes.size(), TARV_BLOCK_OFFSET) != static_cast<ssize_t>(bytes.size()))
        bytes = "unreadable";
    if (fd >= 0)
        close(fd);
    return bytes;
}

Lines FileLines(const std::string &path)
{
    Lines out;
    // A file that does not exist reads as no lines, so a log that was never written counts 0.
    std::istringstream in(tarvtest::Exists(path) ? tarvtest::ReadFile(path) : "");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::string LayerLine(const std::string &key, const std::string &dev, const std::string &layers,
                      const std::string &ref)
{
    // With key K, device /dev/md4, layer FCACHE:/dev/mapper/cachedev4 and reference /volume4 the
    // line is K="SPACE:/dev/md4,FCACHE:/dev/mapper/cachedev4,REFERENCE:/volume4". Without layers
    // the comma before them goes as well, so no empty item is left.
    return key + "=\"SPACE:" + dev + (layers.empty() ? "" : "," + layers) + ",REFERENCE:" + ref + "\"\n";
}

// An appliance whose map is written by the real rebuild from real parts: loop disks sdc
// to sdh carrying per-disk blocks, arrays of the md fake whose members' superblocks the
// mdadm stand-in lists, real LVM groups on loop nodes "/dev/md2" and "/dev/md3" (with
// activation off: no device-mapper here), the recording layer rows over the real layer
// map, and the pool-metadata area on a loop node. A plain volume "/volume4" on md4 (sde3
// sdf3) is there in every test, as the space that must stay.
class SpaceDelete : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        // Written before the first group is made, so that every LVM command of the fixture runs
        // under it.
        tarvtest::WriteFile("/etc/lvm/lvm.conf", "global {\n\tactivation = 0\n}\n");
        lvm_ = std::make_unique<LvmArrays>(std::vector<std::string>{"/dev/md2", "/dev/md3"});
        Base();
        ASSERT_EQ(TLIBCFileLockCheckDir(), 0);
        for (const char *d : {"sdc", "sdd", "sde", "sdf", "sdg"})
            disks_.push_back(std::make_unique<tarvtest::LoopDevice>(kDiskBytes, std::string("/dev/") + d));
        Partitions();
        mdadm_ = mdadmtest::Install();
        // "-E /dev/sdc5" prints the file "_dev_sdc5" of the listing directory, and fails if there
        // is none. "-S /dev/md2" leaves the marker "md2", unless the file that makes stops fail
        // exists. "--zero-superblock" deletes the member's listing, so a later "-E" finds no
        // superblock there. Any other command fails.
        mdadm_.Script(std::string("e='") + mdadmtest::kExamineDir + "'\n" +
                      "f=\"$e/$(printf '%s' \"$2\" | tr / _)\"\n"
                      "case \"$1\" in\n"
                      "-E) [ -f \"$f\" ] && cat \"$f\" && exit 0; exit 1;;\n"
                      "-S) [ -f " + kStopFails + " ] && exit 1\n"
                      "    mkdir -p " + kStoppedDir + "; : > " + kStoppedDir + "/${2#/dev/}; exit 0;;\n"
                      "--zero-superblock) rm -f \"$f\"; exit 0;;\n"
                      "esac\n"
                      "exit 1");
        // It prints its message and exits with 1, as for a device that is not there, so a test can
        // follow both the output and the failure.
        dmsetup_ = tarvtest::InstallStandIn("/sbin/dmsetup", "Device vg1-volume_2 not found\n", 1);
        vspacetest::Install();
        tarv::space::SpaceMapDumpHooks hooks{1, FakeNow};
        tarv::space::SpaceMapDumpHooksSet(&hooks);
        // High availability is off unless a test calls HighAvailability, which swaps this mark for
        // the running one.
        tarvtest::WriteFile(TARV_HA_NOT_RUNNING_MARK, "");
        Array("md4", {"sde3", "sdf3"}, kMd4Uuid);
        Block({"sde", "sdf"}, SPACE_TYPE_VOLUME, "/volume4", kMd4Uuid);
    }
    void TearDown() override
    {
        // The hooks, the lock limit, the layer table and the environment variable are not members,
        // so they would outlive the fixture and reach the next test in the same process.
        tarv::space::SpaceMapDumpHooksSet(nullptr);
        tarv::space::SpaceVgLockSecondsSet(0);
        TARVVirtualSpaceImplementTableSet(nullptr);
        unsetenv("HA_STANDIN_SPACE");
        SpaceAppliance::TearDown();
    }

    // The partitions the member-superblock sweep reads.
    static void Partitions()
    {
        std::string text = "major minor  #blocks  name\n\n";
        int minor = 0;
        for (const char *p : {"sdc", "sdc5", "sdc6", "sdd", "sdd5", "sdd6", "sde", "sde3", "sdf", "sdf3", "sdg",
                              "sdg3"})
            text += "   8     " + std::to_string(minor++) + "    1024 " + p + "\n";
        tarvtest::WriteFile("/tmp/partitions.fixture", text);
        // Files in /proc cannot be written like plain ones, so the text is bound over the real
        // table. An earlier binding is taken off first; the result is ignored because there may be
        // none.
        umount2("/proc/partitions", MNT_DETACH);
        ASSERT_EQ(mount("/tmp/partitions.fixture", "/proc/partitions", nullptr, MS_BIND, nullptr), 0)
            << strerror(errno);
    }

    // An array of the md fake (RAID 1) that stops when the stand-in stops it.
    static void Array(const std::string &md, const std::vector<std::string> &members, const std::string &uuid)
    {
        mdfake::Array &a = spacetest::AddArray(md, 1, members);
        // The state is looked up from the marker at each request, so a stop done by the shell
        // script in another process shows at the next query. The name is captured by value because
        // the callback outlives this call.
        a.before = [md](mdfake::Array &arr, mdfake::Request) {
            arr.state = tarvtest::Exists(std::string(kStoppedDir) + "/" + md) ? mdfake::State::kStopped
                                                                               : mdfake::State::kRunning;
        };
        // Each member gets a superblock listing with the array's UUID, which ties the partition to
        // its array. The number in it comes from the name: "md2" gives 2.
        for (const auto &m : members)
            mdadmtest::Examine("/dev/" + m, mdadmtest::Listing12("/dev/" + m, std::stoi(md.substr(2)), "raid1", 2,
                                                                 "Active device 0", uuid));
    }

    // The block of a space on its disks; a VG path makes it a block with LVM.
    static void Block(const std::vector<std::string> &disks, int type, const std::string &spacePath,
                      const std::vector<std::string> &raidUuids, const std::string &vg = "", int pvCount = 0)
    {
        TARV_BLOCK *b = TARVSpaceBlockAlloc();
        TARVSpaceBlockReset(b);
        strcpy(b->szMagic, TARV_BLOCK_MAGIC);
        b->spaceType = static_cast<uint32_t>(type);
        snprintf(b->szSpacePath, sizeof(b->szSpacePath), "%s", spacePath.c_str());
        // The id is named after the first disk, so a block on sdc and sdd carries "reuse_sdc" on
        // both.
        snprintf(b->szReuseSpaceId, sizeof(b->szReuseSpaceId), "reuse_%s", disks[0].c_str());
        snprintf(b->szDesc, sizeof(b->szDesc), "desc of %s", spacePath.c_str());
        if (!vg.empty()) {
            b->hasLVM = 1;
            snprintf(b->szVGPath, sizeof(b->szVGPath), "/dev/%s", vg.c_str());
            // The UUID is read from the real group, so the group must have been created before its
            // block is written.
            snprintf(b->szVGUUID, sizeof(b->szVGUUID), "%s",
                     LvmArrays::Report({"/sbin/vgs", "--noheadings", "-o", "vg_uuid", vg}).c_str());
            b->designedPVCount = static_cast<uint32_t>(pvCount);
        }
        for (const auto &u : raidUuids)
            TLIBCSzListPush(&b->pRaidUUIDs, u.c_str());
        TLIBSZLIST *list = TLIBCSzListAlloc(512);
        // Every disk of the space gets the same block, which is why the tests look for zeroes on
        // each of them after a deletion.
        for (const auto &d : disks)
            TLIBCSzListPush(&list, ("/dev/" + d).c_str());
        EXPECT_EQ(TARVSpaceDiskBlockSet(list, b), 0);
        TLIBCSzListFree(list);
        TARVSpaceBlockFree(b);
    }
    static void Block(const std::vector<std::string> &disks, int type, const std::string &spacePath,
                      const std::string &raidUuid)
    {
        Block(disks, type, spacePath, std::vector<std::string>{raidUuid});
    }

    // "/volume1" on md2 (sdc5 sdd5) with a VG of its own, vg2, whose one LV is "lv"; a
    // snapshot origin and an SSD cache over it.
    void OwnVolume()
    {
        // The order matters: the group needs the array's node, the block needs the group's UUID,
        // and the dump needs all of them and the layer file.
        Array("md2", {"sdc5", "sdd5"}, kMd2Uuid);
        LvmArrays::CreateVG("vg2", {"/dev/md2"});
        LvmArrays::AddLVs("vg2", {{"lv", kLvUuid, 0, 0, 2}});
        Block({"sdc", "sdd"}, SPACE_TYPE_VOLUME, "/volume1", {kMd2Uuid}, "vg2", 1);
        // Layers are listed from the bottom up: the snapshot origin lies on the LV and the cache
        // lies on the origin. The deletion has to walk this line backwards.
        tarvtest::WriteFile(VSPACE_LAYER_FILE,
                            LayerLine(kLvUuid, "/dev/vg2/lv",
                                      "SNAPSHOT_ORG:/dev/mapper/snaporg1,FCACHE:/dev/mapper/cachedev1", "/volume1") +
                                Md4LayerLine());
        Dump(2);
    }

    // The pool vg1 on md2 (sdc5 sdd5) and md3 (sdc6 sdd6) with volume_1 and volume_2, each
    // with its metadata entries and a layer.
    void Pool(const std::vector<lvmtest::LvSpec> &lvs = {{"volume_1", kVol1Uuid, 0, 0, 2},
                                                          {"volume_2", kVol2Uuid, 1, 0, 2},
                                                          {POOL_META_AREA_NAME, kAreaUuid, 0, 2, 1}})
    {
        Array("md2", {"sdc5", "sdd5"}, kMd2Uuid);
        Array("md3", {"sdc6", "sdd6"}, kMd3Uuid);
        LvmArrays::CreateVG("vg1", {"/dev/md2", "/dev/md3"});
        LvmArrays::AddLVs("vg1", lvs);
        Block({"sdc", "sdd"}, SPACE_TYPE_STORAGE_POOL, "/dev/vg1", {kMd2Uuid, kMd3Uuid}, "vg1", 2);
        area_.reset();  // its node goes with it: an earlier round's must go first
        area_ = spacetest::PoolMetaArea("/dev/vg1", kPoolEntries);
        tarvtest::WriteFile(VSPACE_LAYER_FILE,
                            LayerLine(kVol1Uuid, "/dev/vg1/volume_1", "FCACHE:/dev/mapper/cachedev1", "/volume1") +
                                LayerLine(kVol2Uuid, "/dev/vg1/volume_2", "SNAPSHOT_ORG:/dev/mapper/snaporg2",
                                          "/volume2") +
                                Md4LayerLine());
        // Two spaces, the pool and "/volume4": the pool's volumes are LVs within its space and are
        // not counted by themselves.
        Dump(2);
    }

    static std::string Md4LayerLine()
    {
        return LayerLine(kMd4Uuid, "/dev/md4", "FCACHE:/dev/mapper/cachedev4", "/volume4");
    }

    // The map as the rebuild writes it, its spaces counted.
    void Dump(int spaces)
    {
        // A fatal assertion in a helper ends the helper and not the test, so later checks may
        // still run after a failure here. The log is printed to show why the rebuild gave another
        // count.
        ASSERT_EQ(TARVSpaceMapFileDump(), spaces) << tarvtest::ReadFile("/var/log/sandbox.syslog");
        mapBefore_ = tarvtest::ReadFile(SPACE_MAP_FILE);
        // The rebuild itself asks mdadm for superblocks. Forgetting that, the layer calls and the
        // log makes whatever is recorded from here on belong to the deletion.
        mdadmtest::ForgetCalls(mdadm_);
        vspacetest::g_calls.clear();
        tarvtest::SyslogClear();
    }

    // The reference paths of the map as it is now.
    std::vector<std::string> MapRefs()
    {
        // The parsed list stays in list_ after the return, and callers may walk it until the next
        // call frees it.
        TARVSpaceInfoListFree(list_);
        list_ = nullptr;
        EXPECT_GE(TARVSpaceMapFileParse(SPACE_MAP_FILE, &list_), 0);
        std::vector<std::string> refs = RefPaths(list_);
        for (const SPACE_INFO *s = list_; s != nullptr; s = s->next)
            if (s->pVG != nullptr)
                for (const LVM_LV_INFO *lv = s->pVG->lvList; lv != nullptr; lv = lv->next)
                    refs.push_back(std::string(s->szDevPath) + ":" + lv->szRefPath);
        std::sort(refs.begin(), refs.end());
        return refs;
    }

    static std::vector<std::string> MetaPaths()
    {
        SPACE_META *meta = nullptr;
        std::vector<std::string> out;
        EXPECT_GE(TARVSpaceMetaEnum(nullptr, &meta), 0);
        for (const SPACE_META *m = meta; m != nullptr; m = m->next)
            out.emplace_back(m->szPath);
        TARVSpaceMetaListFree(meta);
        std::sort(out.begin(), out.end());
        return out;
    }

    static std::vector<std::string> PoolKeys()
    {
        TLIBSZHASH *hash = TLIBCSzHashAlloc(64);
        std::vector<std::string> out;
        // If the metadata cannot be read the result is empty, so a test that expects keys fails
        // rather than passing on stale ones.
        if (TARVSpacePoolMetaEnum("/dev/vg1", &hash) == 0) {
            TLIBSZLIST *keys = TLIBCSzListAlloc(512);
            TLIBCSzHashEnumKey(hash, &keys);
            for (int i = 0; i < keys->nItem; ++i)
                out.emplace_back(TLIBCSzListGet(keys, i));
            TLIBCSzListFree(keys);
        }
        TLIBCSzHashFree(hash);
        std::sort(out.begin(), out.end());
        return out;
    }

    // What the mdadm stand-in was asked to change (its superblock listings left out).
    Lines MdadmChanges() const
    {
        Lines out;
        // rfind with position 0 can match at the start alone, which makes this a prefix test.
        for (const std::string &line : mdadm_.CommandLines())
            if (line.rfind("-E ", 0) != 0)
                out.push_back(line);
        return out;
    }

    static void HighAvailability()
    {
        tarvtest::MakeDirs("/usr/tarv/tarvha/lib");
        tarvtest::WriteFile(TARV_HA_LIB_PATH, tarvtest::ReadFile(std::string(TARV_SHIM_DIR) + "/libshim_ha_standin.so"),
                            0755);
        tarvtest::RemoveAll(TARV_HA_NOT_RUNNING_MARK);
        tarvtest::WriteFile(TARV_HA_RUNNING_MARK, "");
    }

    static int Count(const Lines &lines, const std::string &text)
    {
        // Counts the lines that contain the text, so two hits in one line count once.
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != l.npos; }));
    }

    // Three keys for each volume, so deleting one volume must take three keys and leave three.
    static inline const std::vector<std::pair<std::string, std::string>> kPoolEntries = {
        {"volume_1", "first"},          {"volume_1_cache_mode", "1"}, {"volume_1_cache_uuid", "c1"},
        {"volume_2", "second"},         {"volume_2_cache_mode", "1"}, {"volume_2_cache_uuid", "c2"},
    };

    tarvtest::StandIn mdadm_{""};
    tarvtest::StandIn dmsetup_{""};
    std::vector<std::unique_ptr<tarvtest::LoopDevice>> disks_;
    std::unique_ptr<tarvtest::LoopDevice> area_;
    // The map's bytes after the last Dump, to show that a deletion left the file alone.
    std::string mapBefore_;
};

// The copy's child is signalled by pid: a namespace of its own keeps that pid the test's.
class SpaceDeletePidNs : public SpaceDelete {};

TEST_F(SpaceDeletePidNs, AVolumeWithItsOwnGroupIsTakenApartFromTheTopDown)
{
    OwnVolume();
    CopyProgress("md2", 1 << 20, 4 << 20);
    // The pid of the copy's child is taken now, so that its end can be checked below.
    const pid_t copy = children_.back();
    tarvtest::WriteFile("/.scrubbing.md2", "");
    // Each array gets a mark, so the test can tell the removal of the deleted array's own mark
    // from the removal of all of them.
    tarvtest::WriteFile("/.scrubbing.md4", "");

    ASSERT_EQ(TARVSpaceDelete("/volume1"), 0) << tarvtest::ReadFile("/var/log/sandbox.syslog");

    // The order is part of the check: the cache goes while the origin beneath it still exists,
    // then the origin goes from the LV.
    EXPECT_EQ(vspacetest::g_calls, (Lines{"FCACHE Delete /dev/mapper/cachedev1 /dev/mapper/snaporg1",
                                          "SNAPSHOT_ORG Delete /dev/mapper/snaporg1 /dev/vg2/lv"}));
    EXPECT_EQ(tarvtest::ReadFile(VSPACE_LAYER_FILE), Md4LayerLine());
    EXPECT_FALSE(VGExists("vg2"));
    EXPECT_FALSE(PVExists("/dev/md2"));
    // The array is stopped before its members are cleared, because a running array still holds
    // them.
    EXPECT_EQ(MdadmChanges(), (Lines{"-S /dev/md2", "--zero-superblock /dev/sdc5", "--zero-superblock /dev/sdd5"}));
    EXPECT_EQ(TARVRaidIsDetected("/dev/md2"), 0);
    EXPECT_EQ(TARVRaidIsDetected("/dev/md4"), 1);
    EXPECT_FALSE(tarvtest::Exists("/.scrubbing.md2"));
    EXPECT_TRUE(tarvtest::Exists("/.scrubbing.md4"));
    int status = 0;
    // With WNOHANG a child that still runs gives 0, so getting the pid back shows that it had
    // ended before the deletion returned. The status then shows that it was killed and did not
    // exit by itself.
    ASSERT_EQ(waitpid(copy, &status, WNOHANG), copy);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    for (const char *disk : {"/dev/sdc", "/dev/sdd"})
        EXPECT_EQ(BlockBytes(disk), std::string(1368, '\0')) << disk;
    // The block of the other space still begins with its magic, so the zeroing kept to the disks
    // of the deleted volume.
    EXPECT_EQ(BlockBytes("/dev/sde").compare(0, strlen(TARV_BLOCK_MAGIC), TARV_BLOCK_MAGIC), 0);
    EXPECT_EQ(MapRefs(), Lines{"/volume4"});
    EXPECT_EQ(MetaPaths(), Lines{"/dev/md4"});
}

TEST_F(SpaceDelete, AVolumeOfAPoolLosesItsLVAndItsEntriesOnly)
{
    Pool();
    // Checked first so that the shorter list after the deletion means a loss, and not something
    // the rebuild never found.
    ASSERT_EQ(MapRefs(), (Lines{"/dev/vg1:/volume1", "/dev/vg1:/volume2", "/volume4", SPACE_MAP_REF_POOL}));

    ASSERT_EQ(TARVSpaceDelete("/volume2"), 0) << tarvtest::ReadFile("/var/log/sandbox.syslog");

    EXPECT_EQ(vspacetest::g_calls, Lines{"SNAPSHOT_ORG Delete /dev/mapper/snaporg2 /dev/vg1/volume_2"});
    EXPECT_FALSE(LVExists("vg1/volume_2"));
    EXPECT_TRUE(LVExists("vg1/volume_1"));
    // All three keys of volume_2 are gone, its cache keys included, while those of volume_1
    // remain.
    EXPECT_EQ(PoolKeys(), (Lines{"volume_1", "volume_1_cache_mode", "volume_1_cache_uuid"}));
    EXPECT_EQ(MapRefs(), (Lines{"/dev/vg1:/volume1", "/volume4", SPACE_MAP_REF_POOL}));
    const Lines meta = MetaPaths();
    EXPECT_EQ(Count(meta, "/dev/vg1/volume_2"), 0);
    EXPECT_EQ(std::count(meta.begin(), meta.end(), "/dev/vg1/volume_1"), 1);
    EXPECT_TRUE(MdadmChanges().empty());
    // LVM removed the LV itself, so there was no left-over node for dmsetup to deal with.
    EXPECT_TRUE(dmsetup_.Calls().empty());
    EXPECT_EQ(BlockBytes("/dev/sdc").compare(0, strlen(TARV_BLOCK_MAGIC), TARV_BLOCK_MAGIC), 0);
}

TEST_F(SpaceDelete, APoolLVThatLVMDoesNotHaveLeavesNoNodesAndNoEntry)
{
    // The group has volume_1 alone, while the metadata area still has entries for both volumes.
    Pool({{"volume_1", kVol1Uuid, 0, 0, 2}});
    // With activation off LVM makes no nodes, so plain files take their place. The one for
    // volume_1 would show a removal that reached too far.
    tarvtest::WriteFile("/dev/vg1/volume_2", "");
    tarvtest::WriteFile("/dev/vg1/volume_1", "");

    // Success although LVM has no such LV and dmsetup exits with 1: the aim is that nothing of the
    // LV is left, and the failures are just logged.
    EXPECT_EQ(TARVSpacePoolLVDelete("/dev/vg1", "/dev/vg1/volume_2"), 0);

    EXPECT_FALSE(tarvtest::Exists("/dev/vg1/volume_2"));
    EXPECT_TRUE(tarvtest::Exists("/dev/vg1/volume_1"));
    EXPECT_TRUE(tarvtest::Exists("/dev/vg1/" POOL_META_AREA_NAME));
    EXPECT_EQ(dmsetup_.CommandLines(), Lines{"remove /dev/mapper/vg1-volume_2"});
    EXPECT_EQ(tarvtest::ReadFile("/var/log/dmsetup_remove_log"), "Device vg1-volume_2 not found\n");
    // Only the LV's own entry: its cache entries are the space deletion's to forget.
    EXPECT_EQ(PoolKeys(), (Lines{"volume_1", "volume_1_cache_mode", "volume_1_cache_uuid", "volume_2_cache_mode",
                                 "volume_2_cache_uuid"}));
    EXPECT_TRUE(LVExists("vg1/volume_1"));
    EXPECT_TRUE(tarvtest::SyslogContains("failed to remove lv 'volume_2' of space: /dev/vg1"));
    // The lock was given back.
    const int id = TARVSpaceLock(SPACE_LOCK_LVM_VG, 1);
    EXPECT_GE(id, 0);
    EXPECT_EQ(TARVSpaceUnlock(id), 0);
}

TEST_F(SpaceDelete, PoolLVDeleteRefusesWhatWouldNameOtherNodes)
{
    Pool();
    tarvtest::WriteFile("/dev/vg1/volume_1", "");
    tarvtest::WriteFile("/dev/vg1/volume_2", "");
    const tarvtest::StandIn lvremove = tarvtest::InstallStandIn("/sbin/lvremove", "", 5);
    const struct {
        const char *pool, *lv;
    } cases[] = {
        {"/dev/vg1", "/dev/vg1/"}, {"/dev/vg1", "/dev/vg1/a;b"}, {"/dev/md2", "volume_2"},
        {"/dev/vg1/", "volume_2"}, {"/dev/vg1", nullptr},        {nullptr, "volume_2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pool ? c.pool : "(null)") + " " + (c.lv ? c.lv : "(null)"));
        tarvtest::SyslogClear();
        EXPECT_EQ(TARVSpacePoolLVDelete(c.pool, c.lv), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        EXPECT_TRUE(tarvtest::SyslogContains("Bad parameters"));
    }
    // The arguments are checked before any tool runs, so a refusal leaves nodes and entries as
    // they were.
    EXPECT_TRUE(lvremove.Calls().empty());
    EXPECT_TRUE(dmsetup_.Calls().empty());
    for (const char *node : {"/dev/vg1/volume_1", "/dev/vg1/volume_2", "/dev/vg1/" POOL_META_AREA_NAME})
        EXPECT_TRUE(tarvtest::Exists(node)) << node;
    // The lock's file is made by its first take.
    EXPECT_FALSE(tarvtest::Exists(SpaceLockFileGet(SPACE_LOCK_LVM_VG)));
    EXPECT_EQ(PoolKeys().size(), kPoolEntries.size());
}

TEST_F(SpaceDelete, PoolLVDeleteKeepsTheLockTimeOutInTheErrorRecord)
{
    Pool();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // The child reports over the pipe after it has tried to take the lock. The parent's read
        // blocks until then, so the deletion cannot start ahead of the holder.
        const char ok = TARVSpaceLock(SPACE_LOCK_LVM_VG, -1) >= 0 ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        for (;;)
            pause();
    }
    children_.push_back(holder);
    char got = 0;
    ASSERT_EQ(read(ready[0], &got, 1), 1);
    ASSERT_EQ(got, 'y');
    close(ready[0]);
    close(ready[1]);
    const tarvtest::StandIn lvremove = tarvtest::InstallStandIn("/sbin/lvremove");
    // One second keeps the wait for a lock that will not be released short; TearDown sets the
    // limit back to 0.
    tarv::space::SpaceVgLockSecondsSet(1);

    EXPECT_EQ(TARVSpacePoolLVDelete("/dev/vg1", "/dev/vg1/volume_2"), -1);

    // The caller can tell a busy lock from a failed removal by this code, so nothing done after
    // the time-out may overwrite it.
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_TIMEOUT);
    EXPECT_TRUE(tarvtest::SyslogContains("lock 'storage manager failed, tarverr=[0x2E00"));
    EXPECT_TRUE(lvremove.Calls().empty());
    EXPECT_TRUE(dmsetup_.Calls().empty());
    // Without the lock nothing is touched: no LV removal, no node removal, and all six entries are
    // still there.
    EXPECT_EQ(PoolKeys().size(), kPoolEntries.size());
}

TEST_F(SpaceDelete, APoolGoesWithEveryVolumeItsGroupAndItsArraysAndItsReplicatedDevice)
{
    // High availability runs; the replicated device goes, or will not.
    const struct {
        const char *name;
        const char *haAnswer;
    } cases[] = {
        {"replicated device deleted", "0"},
        {"replicated device that will not go", "-1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The round before stopped the arrays. With its markers still there the md fake would
        // report the rebuilt ones as stopped.
        tarvtest::RemoveAll(kStoppedDir);
        tarvtest::RemoveAll(kHaLog);
        Array("md4", {"sde3", "sdf3"}, kMd4Uuid);
        Pool();
        HighAvailability();
        setenv("HA_STANDIN_SPACE", c.haAnswer, 1);
        // Each array in the order the pool lists them: stopped, then its members cleared.
        Lines changes;
        // Called for list_ and not for its result. It must come before the deletion, after which
        // the map no longer has the pool.
        MapRefs();
        for (const SPACE_INFO *s = list_; s != nullptr; s = s->next)
            if (s->spaceType == SPACE_TYPE_STORAGE_POOL)
                for (const std::string &md : RaidPaths(s)) {
                    // md2 was built on the partitions numbered 5 and md3 on those numbered 6, so
                    // the array's name gives its members.
                    const char part = md == "/dev/md2" ? '5' : '6';
                    changes.insert(changes.end(), {"-S " + md, std::string("--zero-superblock /dev/sdc") + part,
                                                   std::string("--zero-superblock /dev/sdd") + part});
                }
        // Two arrays with one stop and two clearings each make 6. An empty list here would mean
        // that the pool was not found in the map.
        ASSERT_EQ(changes.size(), 6u);

        ASSERT_EQ(TARVSpaceDelete("/dev/vg1"), 0) << tarvtest::ReadFile("/var/log/sandbox.syslog");

        Lines calls = vspacetest::g_calls;
        // The volumes may go in either order, so the calls are sorted before they are compared.
        std::sort(calls.begin(), calls.end());
        EXPECT_EQ(calls, (Lines{"FCACHE Delete /dev/mapper/cachedev1 /dev/vg1/volume_1",
                                "SNAPSHOT_ORG Delete /dev/mapper/snaporg2 /dev/vg1/volume_2"}));
        EXPECT_EQ(tarvtest::ReadFile(VSPACE_LAYER_FILE), Md4LayerLine());
        EXPECT_EQ(Count(FileLines(kHaLog), "TARVHASpaceDelete"), 1);
        // The failure to delete the replicated device is logged and no more: in both rounds the
        // call returns 0 and everything below goes.
        EXPECT_EQ(tarvtest::SyslogContains("failed to delete drbd /dev/vg1"), std::string(c.haAnswer) == "-1");
        EXPECT_FALSE(VGExists("vg1"));
        EXPECT_EQ(LvmArrays::Report({"/sbin/lvs", "--noheadings", "-o", "lv_name"}), "");
        for (const char *pv : {"/dev/md2", "/dev/md3"})
            EXPECT_FALSE(PVExists(pv)) << pv;
        EXPECT_EQ(MdadmChanges(), changes);
        EXPECT_EQ(BlockBytes("/dev/sdc"), std::string(1368, '\0'));
        EXPECT_EQ(MapRefs(), Lines{"/volume4"});
        EXPECT_EQ(MetaPaths(), Lines{"/dev/md4"});
        // Back to the marks of SetUp, so that the next round builds its pool with high
        // availability off.
        tarvtest::RemoveAll(TARV_HA_RUNNING_MARK);
        tarvtest::WriteFile(TARV_HA_NOT_RUNNING_MARK, "");
    }
}

TEST_F(SpaceDelete, AnSSDCacheSkipsTheLayersAndRemovesItsOwnArray)
{
    Array("md5", {"sdg3"}, kMd5Uuid);
    // The space path of the cache is a UUID and not a volume path, and the same string is what the
    // deletion is asked for.
    Block({"sdg"}, SPACE_TYPE_SSD_CACHE, kVol1Uuid, kMd5Uuid);
    // A line that names the cache's array: a layer step would find a layer in it.
    tarvtest::WriteFile(VSPACE_LAYER_FILE, LayerLine(kMd5Uuid, "/dev/md5", "FCACHE:/dev/mapper/x", "/volume5") +
                                               Md4LayerLine());
    Dump(2);

    ASSERT_EQ(TARVSpaceSSDCacheDelete(kVol1Uuid), 0) << tarvtest::ReadFile("/var/log/sandbox.syslog");

    EXPECT_TRUE(vspacetest::g_calls.empty());
    // The array has the one member sdg3, so one clearing follows the stop.
    EXPECT_EQ(MdadmChanges(), (Lines{"-S /dev/md5", "--zero-superblock /dev/sdg3"}));
    EXPECT_EQ(BlockBytes("/dev/sdg"), std::string(1368, '\0'));
    EXPECT_EQ(MapRefs(), Lines{"/volume4"});
}

TEST_F(SpaceDelete, APathThatNamesNoSpaceChangesNothing)
{
    OwnVolume();
    // "/dev/vg2" does exist, but it is the group beneath "/volume1" and not a space of its own, so
    // naming it must not take the volume apart.
    for (const char *path : {"/volume9", "/dev/vg7", "/dev/vg2", "@unused", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(TARVSpaceDelete(path), 0);
    }
    // Null is an error, whereas an unknown or empty path succeeds with nothing to do.
    EXPECT_EQ(TARVSpaceDelete(nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Bad parameters"));
    EXPECT_TRUE(vspacetest::g_calls.empty());
    EXPECT_TRUE(MdadmChanges().empty());
    EXPECT_TRUE(VGExists("vg2"));
    EXPECT_EQ(tarvtest::ReadFile(SPACE_MAP_FILE), mapBefore_);
    EXPECT_EQ(BlockBytes("/dev/sdc").compare(0, strlen(TARV_BLOCK_MAGIC), TARV_BLOCK_MAGIC), 0);
}

TEST_F(SpaceDelete, FailuresThatEndTheDeletionAndOneThatDoesNot)
{
    enum class Fault { kLayer, kStop, kMapLock };
    // How far each deletion gets: a failed layer stops it before LVM, so the group stays and mdadm
    // is not called. A failed stop comes after the group is gone and leaves the superblocks
    // uncleared. A held map lock comes after all the removals, so the result is still 0.
    const struct {
        const char *name;
        Fault fault;
        int result;
        bool vgLeft;
        Lines changes;
        const char *message;
    } cases[] = {
        {"a layer that will not go", Fault::kLayer, -1, true, {}, "failed to delete virtual space on /dev/vg2/lv. ["},
        {"an array that will not stop", Fault::kStop, -1, false, {"-S /dev/md2"}, "failed to remove /dev/md2 (0x"},
        {"a map whose lock is held", Fault::kMapLock, 0, false,
         {"-S /dev/md2", "--zero-superblock /dev/sdc5", "--zero-superblock /dev/sdd5"},
         "failed to re-dump files of space"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tarvtest::RemoveAll(kStoppedDir);
        tarvtest::RemoveAll(kStopFails);
        vspacetest::Install();
        // The first round leaves vg2 in place, and its name and its device must be free before
        // OwnVolume makes it again. In the other rounds there may be nothing to remove, so the
        // results are ignored.
        tarvtest::Run({"/sbin/vgremove", "-f", "vg2"});
        tarvtest::Run({"/sbin/pvremove", "-ff", "-y", "/dev/md2"});
        OwnVolume();
        // Declared outside the switch so that the lock is held through the deletion and released
        // at the end of the round.
        std::unique_ptr<tarvtest::LockHolder> holder;
        switch (c.fault) {
        case Fault::kLayer: vspacetest::g_rows[1].deleteRc = -1; break;
        case Fault::kStop: tarvtest::WriteFile(kStopFails, ""); break;
        case Fault::kMapLock:
            // Taken after OwnVolume, whose own dump would otherwise meet the held lock.
            holder = std::make_unique<tarvtest::LockHolder>("/tmp/lock/lock_space", LOCK_EX);
            ASSERT_TRUE(holder->held());
            break;
        }

        EXPECT_EQ(TARVSpaceDelete("/volume1"), c.result);

        EXPECT_EQ(VGExists("vg2"), c.vgLeft);
        EXPECT_EQ(MdadmChanges(), c.changes);
        EXPECT_TRUE(tarvtest::SyslogContains(c.message)) << tarvtest::ReadFile("/var/log/sandbox.syslog");
        // Not rebuilt: the space is still in the map.
        EXPECT_EQ(tarvtest::ReadFile(SPACE_MAP_FILE), mapBefore_);
    }
}

}  // namespace
