/*
 * Checks the dump that rebuilds the space map, the meta file and a dated history copy from what md
 * arrays, LVM groups and per-disk blocks report. A test lays out its disks, arrays and blocks
 * through the fixture, calls TARVSpaceMapFileDump and checks the result, which is the number of
 * spaces or -1. The files written are then read back as raw text, through libxml2, or through
 * TARVSpaceMapFileParse into list_. A fake clock shared by the whole file supplies the time in the
 * history names, so a test that expects a certain name has to know or set g_now before it dumps.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "../raid/mdadm_standin.h"
#include "../smartctl/fake_disk.h"
#include "common/guard.h"
#include "lock_holder.h"
#include "space/space_internal.h"
#include "space_fixture.h"
#include "tarv/error.h"
#include "tarv/lock.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace {

// 1 MiB is enough for the loop disks of the fixture, which carry only a block and no file system.
constexpr uint64_t kDiskBytes = 1 << 20;
// The UUIDs use mdadm's notation of four groups of eight hex digits. kPlainMap spells this one out
// again, so the two have to change together.
const char kMd4Uuid[] = "1b7a3e0c:5d2f9a41:8c6e2b17:f04d93a5";
const char kMd101Uuid[] = "aa7a3e0c:5d2f9a41:8c6e2b17:f04d9301";
const char kMd2Uuid[] = "227a3e0c:5d2f9a41:8c6e2b17:f04d9302";
const char kMd3Uuid[] = "337a3e0c:5d2f9a41:8c6e2b17:f04d9303";
const char kMd5Uuid[] = "557a3e0c:5d2f9a41:8c6e2b17:f04d9305";
const char kMd6Uuid[] = "667a3e0c:5d2f9a41:8c6e2b17:f04d9306";
// LVM UUIDs are 32 characters grouped 6-4-4-4-4-4-6, and these two keep to that form.
const char kAreaUuid[] = "AreaAA-0000-1111-2222-3333-4444-555555";
const char kLvUuid[] = "LvAAAA-0000-1111-2222-3333-4444-555555";
const char kLunRef[] = "iqn.2026-01.com.tarvonix:nas.lun0";

// Walks siblings in the loop and children by recursion, adding an element before its descendants,
// which gives document order. It also descends into elements that matched.
void XmlAttrsOf(xmlNodePtr n, const char *element, const char *attr, std::vector<std::string> &out)
{
    for (; n != nullptr; n = n->next) {
        // The line breaks and tabs between the tags are text nodes, which have no attributes to
        // read.
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcmp(n->name, BAD_CAST element) == 0) {
            // xmlGetProp returns a copy that the caller owns, hence the xmlFree below. A missing
            // attribute still adds an empty string, so the lists of two attributes of the same
            // element stay aligned index by index.
            xmlChar *v = xmlGetProp(n, BAD_CAST attr);
            out.emplace_back(v != nullptr ? reinterpret_cast<const char *>(v) : "");
            xmlFree(v);
        }
        XmlAttrsOf(n->children, element, attr, out);
    }
}

// The values of one attribute of every element of that name in document order, as
// libxml2 reads the file (entities resolved); empty when the file is no well-formed
// document.
std::vector<std::string> XmlAttrs(const std::string &path, const char *element, const char *attr)
{
    std::vector<std::string> out;
    // The flags keep the parser off the network and its messages out of the test output. A
    // document that is not well formed gives a null pointer, not a partial tree.
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr)
        return out;
    XmlAttrsOf(xmlDocGetRootElement(doc), element, attr, out);
    xmlFreeDoc(doc);
    return out;
}

// The clock returns the current value and then adds a second: set to 1700000000, it gives
// 1700000000, then 1700000001. Stamps have a resolution of one second, so without the tick two
// dumps in a row would compete for the same history name.
time_t g_now = 0;
time_t FakeNow() { return g_now++; }

// The one plain RAID 1 volume of the appliance, as the writer lays it out.
const char kPlainMap[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<spaces>\n"
    "\t<space path=\"/dev/md4\" reference=\"/volume2\" >\n"
    "\t\t<device>\n"
    "\t\t\t<raid path=\"/dev/md4\" uuid=\"1b7a3e0c:5d2f9a41:8c6e2b17:f04d93a5\" level=\"raid1\" version=\"1.2\">\n"
    "\t\t\t</raid>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<volume path=\"/volume2\" dev_path=\"/dev/md4\">\n"
    "\t\t\t</volume>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "</spaces>\n";

// Fixture for the dump tests. It adds loop disks, arrays with superblock listings and per-disk
// blocks to the base appliance, and holds the objects behind them until the test object is
// destroyed, which is after TearDown.
class SpaceMapDump : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        // Only the nodes the test makes: the LVM tools must not see another test's groups.
        lvm_ = std::make_unique<lvmtest::LvmArrays>(std::vector<std::string>{});
        Base();
        mdadm_ = mdadmtest::Install();
        // The dump takes a lock under the lock directory, so a directory that is not usable ends
        // the test here instead of showing up later as a lock error.
        ASSERT_EQ(TLIBCFileLockCheckDir(), 0);
        // Set again for each test, so that the history names do not depend on which tests ran
        // before.
        g_now = 1700000000;
        tarv::space::SpaceMapDumpHooks hooks{1, FakeNow};
        tarv::space::SpaceMapDumpHooksSet(&hooks);
        tarvtest::SyslogClear();
    }
    void TearDown() override
    {
        // The hooks outlive a single test, so the fake clock is taken out before the base class
        // cleans up.
        tarv::space::SpaceMapDumpHooksSet(nullptr);
        SpaceAppliance::TearDown();
    }

    void Disk(const std::string &name)
    {
        // The vector owns the device, which keeps the node under /dev in place for the rest of the
        // test.
        disks_.push_back(std::make_unique<tarvtest::LoopDevice>(kDiskBytes, "/dev/" + name));
    }

    // An array of the md fake whose members' superblocks carry the UUID, on loop disks.
    void Array(const std::string &md, int level, const std::vector<std::string> &members, const std::string &uuid)
    {
        // The array's own level goes to the md fake only. The superblock listing below says raid1
        // for every array, so a test that expects RAID 5 for md2 proves that the level does not
        // come from the listing.
        spacetest::AddArray(md, level, members);
        // Drops the leading "md" and reads the rest as the number: "md101" gives 101. A name
        // without digits after the prefix would make stoi throw.
        const int mdNo = std::stoi(md.substr(2));
        for (const auto &m : members)
            mdadmtest::Examine("/dev/" + m,
                               mdadmtest::Listing12("/dev/" + m, mdNo, "raid1", 2, "Active device 0", uuid));
    }

    // The per-disk block of a space on the whole disks; a VG path makes it one with LVM.
    struct BlockSpec {
        // Callers fill this struct by position, so the order of the fields is part of its use.
        // Inserting one in the middle would shift the values that follow.
        std::vector<std::string> disks;
        int type = SPACE_TYPE_VOLUME;
        std::string spacePath, reuseId, desc;
        std::vector<std::string> raidUuids;
        std::string vgPath, vgUuid;
        uint32_t pvCount = 0;
    };
    static void Block(const BlockSpec &spec)
    {
        TARV_BLOCK *b = TARVSpaceBlockAlloc();
        // The reset comes before any field is set, so that whatever is not filled in below has the
        // state of an empty block.
        TARVSpaceBlockReset(b);
        strcpy(b->szMagic, TARV_BLOCK_MAGIC);
        b->spaceType = static_cast<uint32_t>(spec.type);
        snprintf(b->szSpacePath, sizeof(b->szSpacePath), "%s", spec.spacePath.c_str());
        snprintf(b->szReuseSpaceId, sizeof(b->szReuseSpaceId), "%s", spec.reuseId.c_str());
        snprintf(b->szDesc, sizeof(b->szDesc), "%s", spec.desc.c_str());
        // The block names its arrays by UUID and not by path. The same UUID has to be given to
        // Array(), otherwise the block describes an array that the superblocks do not show.
        for (const auto &u : spec.raidUuids)
            TLIBCSzListPush(&b->pRaidUUIDs, u.c_str());
        // The VG fields and hasLVM go together: a block without a VG path keeps hasLVM as the
        // reset left it, and the UUID and PV count of the spec are then ignored.
        if (!spec.vgPath.empty()) {
            b->hasLVM = 1;
            snprintf(b->szVGPath, sizeof(b->szVGPath), "%s", spec.vgPath.c_str());
            snprintf(b->szVGUUID, sizeof(b->szVGUUID), "%s", spec.vgUuid.c_str());
            b->designedPVCount = spec.pvCount;
        }
        // The block is written to whole disks, such as /dev/sdc, while the arrays are built on
        // partitions such as sdc3.
        TLIBSZLIST *list = TLIBCSzListAlloc(512);
        for (const auto &d : spec.disks)
            TLIBCSzListPush(&list, ("/dev/" + d).c_str());
        EXPECT_EQ(TARVSpaceDiskBlockSet(list, b), 0);
        TLIBCSzListFree(list);
        TARVSpaceBlockFree(b);
    }
    static void Block(const std::vector<std::string> &disks, int type, const std::string &spacePath,
                      const std::string &reuseId, const std::string &desc, const std::string &raidUuid)
    {
        // Empty VG fields and a PV count of 0 select the form without LVM for a space on a single
        // array.
        Block(BlockSpec{disks, type, spacePath, reuseId, desc, {raidUuid}, "", "", 0});
    }

    // Smallest appliance with one space: a RAID 1 on two disks whose block describes /volume2. A
    // dump of it alone returns 1 and writes kPlainMap.
    void PlainVolume()
    {
        Disk("sdc");
        Disk("sdd");
        Array("md4", 1, {"sdc3", "sdd3"}, kMd4Uuid);
        Block({"sdc", "sdd"}, SPACE_TYPE_VOLUME, "/volume2", "reuse_2", "plain", kMd4Uuid);
    }

    // The round-trip appliance: pool vg1 on md2 and md3 (disks sda and sdb) with volume_1,
    // the LUN iscsi_0 and the pool's metadata area; the plain volume on md4 (sdc, sdd);
    // an SSD cache of volume_1 on md5 (sde); unused space on md6 (sdf). Gives vg1's UUID.
    std::string PoolAppliance()
    {
        // Replaces the empty LVM set of SetUp with one that covers md2 and md3. The group can be
        // created on them only after this.
        lvm_ = std::make_unique<lvmtest::LvmArrays>(std::vector<std::string>{"/dev/md2", "/dev/md3"});
        lvmtest::LvmArrays::CreateVG("vg1", {"/dev/md2", "/dev/md3"});
        lvmtest::LvmArrays::AddLVs("vg1", {{"volume_1", spacetest::kVolume1Uuid, 0, 0, 2},
                                           {"iscsi_0", spacetest::kLunUuid, 1, 0, 1},
                                           {POOL_META_AREA_NAME, kAreaUuid, 0, 2, 1}});
        // The area holds what LVM cannot tell: the description of volume_1 and the reference of
        // the LUN. Keeping the returned device in area_ leaves it attached for the dump.
        area_ = spacetest::PoolMetaArea("/dev/vg1", {{"volume_1", "pool volume"}, {"iscsi_0", kLunRef}});
        // LVM makes up the UUID when the group is created, so it is read back here, both for the
        // pool's block and for the caller to compare with the map.
        const std::string vgUuid = lvmtest::LvmArrays::Report({"/sbin/vgs", "--noheading", "-o", "vg_uuid", "vg1"});
        for (const char *d : {"sda", "sdb", "sdc", "sdd", "sde", "sdf"})
            Disk(d);
        Array("md2", 5, {"sda5", "sdb5"}, kMd2Uuid);
        Array("md3", 1, {"sda6", "sdb6"}, kMd3Uuid);
        Array("md4", 1, {"sdc3", "sdd3"}, kMd4Uuid);
        Array("md5", 0, {"sde3"}, kMd5Uuid);
        Array("md6", 1, {"sdf3"}, kMd6Uuid);
        // One block on both disks names two arrays and a designed count of two PVs, which is how a
        // single space comes to span md2 and md3.
        Block(BlockSpec{{"sda", "sdb"}, SPACE_TYPE_STORAGE_POOL, "", "reuse_1", "pool one", {kMd2Uuid, kMd3Uuid},
                        "/dev/vg1", vgUuid, 2});
        Block({"sdc", "sdd"}, SPACE_TYPE_VOLUME, "/volume2", "reuse_2", "plain", kMd4Uuid);
        // For an SSD cache the space path field holds the UUID of the cached volume instead of a
        // mount path. The map gets it behind the cache prefix.
        Block({"sde"}, SPACE_TYPE_SSD_CACHE, spacetest::kVolume1Uuid, "reuse_5", "cache", kMd5Uuid);
        Block({"sdf"}, SPACE_TYPE_UNUSED, "", "reuse_6", "spare room", kMd6Uuid);
        return vgUuid;
    }

    // Names of the history copies, oldest first: the stamp runs from year to second, so sorting by
    // text is sorting by time. The prefix ends in the "2" of the year, which leaves out
    // "space_history" and "space_history_dir". A missing directory gives an empty list.
    static std::vector<std::string> History()
    {
        std::vector<std::string> out;
        tarv::DirPtr dir(opendir("/etc/space"));
        while (const dirent *e = dir ? readdir(dir.get()) : nullptr)
            if (std::string(e->d_name).rfind("space_history_2", 0) == 0)
                out.emplace_back(e->d_name);
        std::sort(out.begin(), out.end());
        return out;
    }

    tarvtest::StandIn mdadm_{""};
    std::vector<std::unique_ptr<tarvtest::LoopDevice>> disks_;
    std::unique_ptr<tarvtest::LoopDevice> area_;
};

// Compares the map byte for byte, then looks at everything around it: file modes, owner, the
// process's umask, the meta record and the history copy.
TEST_F(SpaceMapDump, PlainVolumeIsWrittenExactlyWithItsMetaRecordModesAndMask)
{
    PlainVolume();
    // Without an old file the mode checked below is that of a newly created map, not one carried
    // over from an earlier file.
    unlink(SPACE_MAP_FILE);
    // umask can only be read by setting it, so a value is set and the old one put back at once.
    const mode_t maskBefore = umask(022);
    umask(maskBefore);

    ASSERT_EQ(TARVSpaceMapFileDump(), 1) << tarvtest::ReadFile("/var/log/sandbox.syslog");

    // Reads the mask that the dump left behind and restores the earlier one in the same call,
    // before any check can end the test.
    const mode_t maskAfter = umask(maskBefore);
    EXPECT_EQ(maskAfter, maskBefore);
    EXPECT_EQ(tarvtest::ReadFile(SPACE_MAP_FILE), kPlainMap);
    struct stat st{};
    ASSERT_EQ(stat(SPACE_MAP_FILE, &st), 0);
    // 07777 removes the file type from st_mode and keeps the permission, set-id and sticky bits,
    // so a stray special bit would fail the check too.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, 0u);
    ASSERT_EQ(stat("/etc/space", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    SPACE_META *meta = nullptr;
    ASSERT_EQ(TARVSpaceMetaGet("/dev/md4", &meta), 0);
    ASSERT_NE(meta, nullptr);
    EXPECT_STREQ(meta->szDesc, "plain");
    EXPECT_STREQ(meta->szReuseSpaceId, "reuse_2");
    TARVSpaceMetaListFree(meta);

    // The history copy adds the disks block; a member whose disk cannot be read is left
    // out of it, and no temporary file stays behind.
    const auto copies = History();
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = tarvtest::ReadFile("/etc/space/" + copies[0]);
    EXPECT_NE(copy.find("\t\t\t\t<disks>\n"), std::string::npos) << copy;
    ASSERT_EQ(TARVSpaceMapFileParse(("/etc/space/" + copies[0]).c_str(), &list_), 1);
    EXPECT_STREQ(list_->szRefPath, "/volume2");
    // A temporary file has the final name plus a dot, the process id and a random part, so
    // "x.xml.1234.Ab12Cd" contains ".xml." while a finished "x.xml" does not.
    for (const char *dir : {"/etc/space", SPACE_TMP_DIR}) {
        tarv::DirPtr d(opendir(dir));
        while (const dirent *e = readdir(d.get()))
            EXPECT_EQ(std::string(e->d_name).find(".xml."), std::string::npos) << dir << "/" << e->d_name;
    }
}

// Neither md101 nor md1 has a block on its disk. md101 becomes /volumeX1, while md1 adds nothing:
// the dump still counts two spaces.
TEST_F(SpaceMapDump, ArraysOfOldExpansionUnitsWithoutVGGetTheirOwnVolume)
{
    PlainVolume();
    Disk("sdq");
    Array("md101", 1, {"sdq1"}, kMd101Uuid);
    spacetest::AddArray("md1", 1, {"sda2"});

    ASSERT_EQ(TARVSpaceMapFileDump(), 2);
    ASSERT_EQ(TARVSpaceMapFileParse(SPACE_MAP_FILE, &list_), 2);
    const auto recs = Records(list_);
    EXPECT_EQ(RefPaths(list_), (std::vector<std::string>{"/volume2", "/volumeX1"}));
    EXPECT_STREQ(recs[1]->szDevPath, "/dev/md101");
    EXPECT_EQ(RaidPaths(recs[1]), std::vector<std::string>{"/dev/md101"});
    ASSERT_NE(recs[1]->pRaidList, nullptr);
    // No block gives this UUID, so it can only come from the superblock listing of sdq1.
    EXPECT_STREQ(recs[1]->pRaidList->pInfo->szUUID, kMd101Uuid);
}

// A LUN reference with the characters XML reserves is written as entities and reads back
// as it was, with the file still parsing as one document.
TEST_F(SpaceMapDump, ReservedCharactersInValuesReadBackUnchanged)
{
    // Three reserved characters in one value, among them the quote that would otherwise end the
    // attribute early.
    const char ref[] = "iqn.x:a&b\"c<d";
    Disk("sdc");
    Disk("sdd");
    Array("md4", 1, {"sdc3", "sdd3"}, kMd4Uuid);
    Block({"sdc", "sdd"}, SPACE_TYPE_ISCSI_LUN, ref, "reuse_3", "lun", kMd4Uuid);

    ASSERT_EQ(TARVSpaceMapFileDump(), 1);
    const std::string map = tarvtest::ReadFile(SPACE_MAP_FILE);
    EXPECT_NE(map.find("reference=\"iqn.x:a&amp;b&quot;c&lt;d\" >"), std::string::npos) << map;
    ASSERT_EQ(TARVSpaceMapFileParse(SPACE_MAP_FILE, &list_), 1);
    // The type survives as well, although the space element has no attribute for it.
    EXPECT_EQ(list_->spaceType, SPACE_TYPE_ISCSI_LUN);
    EXPECT_STREQ(list_->szRefPath, ref);
}

// An array whose members cannot be listed now keeps the space and the meta record it had.
TEST_F(SpaceMapDump, ArrayWithoutMembersKeepsItsSpaceAndMetaRecord)
{
    PlainVolume();
    // md7 is announced as a clean array, but no member, superblock listing or block is set up for
    // it. What remains of it is the old map and the old meta record written below.
    mdfake::MdFile("md7", "array_state", "clean\n");
    mdfake::AddArray("/dev/md7", mdfake::Info(1, 2), 0);
    spacetest::WriteMap(spacetest::MapSpace("/dev/md7", "/volume7", spacetest::MapRaid("/dev/md7", "md7-uuid", "raid1"),
                                            "\t\t\t<volume path=\"/volume7\" dev_path=\"/dev/md7\">\n\t\t\t</volume>\n"));
    tarvtest::WriteFile(SPACE_META_FILE, "[/dev/md7]\n\t desc=\"kept\"\n\t reuse_space_id=\"reuse_7\"\n");

    // Two spaces: /volume2 built from the disks and /volume7 taken over from the old map.
    ASSERT_EQ(TARVSpaceMapFileDump(), 2) << tarvtest::ReadFile("/var/log/sandbox.syslog");
    ASSERT_EQ(TARVSpaceMapFileParse(SPACE_MAP_FILE, &list_), 2);
    auto refs = RefPaths(list_);
    // The test does not depend on whether the kept space comes before or after the rebuilt one.
    std::sort(refs.begin(), refs.end());
    EXPECT_EQ(refs, (std::vector<std::string>{"/volume2", "/volume7"}));
    SPACE_META *meta = nullptr;
    ASSERT_EQ(TARVSpaceMetaGet("/dev/md7", &meta), 0);
    ASSERT_NE(meta, nullptr);
    EXPECT_STREQ(meta->szDesc, "kept");
    EXPECT_STREQ(meta->szReuseSpaceId, "reuse_7");
    TARVSpaceMetaListFree(meta);
}

// 21 dumps at rising times leave 20 copies, and the one that goes is the first. The two entries
// whose names only resemble a copy, a file and a directory, have to survive the clean-up.
TEST_F(SpaceMapDump, TwentyNewestHistoryCopiesRemainAndOtherEntriesAreKept)
{
    PlainVolume();
    tarvtest::MakeDirs("/etc/space/space_history_dir", 0700);
    tarvtest::WriteFile("/etc/space/space_history", "keep\n");

    for (int i = 0; i < 21; ++i)
        ASSERT_EQ(TARVSpaceMapFileDump(), 1) << i;

    const auto copies = History();
    ASSERT_EQ(copies.size(), 20u);
    char oldest[32];
    // Start value of the fake clock, thus the stamp of the first copy. In UTC that is
    // 20231114_221320; localtime_r is used because the names carry local time.
    const time_t first = 1700000000;
    struct tm tm{};
    localtime_r(&first, &tm);
    strftime(oldest, sizeof(oldest), "%Y%m%d_%H%M%S", &tm);
    EXPECT_EQ(std::find(copies.begin(), copies.end(), std::string("space_history_") + oldest + ".xml"), copies.end());
    struct stat st{};
    EXPECT_EQ(stat("/etc/space/space_history", &st), 0);
    EXPECT_EQ(stat("/etc/space/space_history_dir", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Each failure leaves the map as it was; what the meta file does differs.
TEST_F(SpaceMapDump, FailuresKeepTheMap)
{
    PlainVolume();
    const std::string oldMap = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n</spaces>\n";
    const std::string oldMeta = "[/dev/md9]\n\t desc=\"old\"\n\t reuse_space_id=\"reuse_9\"\n";
    // Puts a map without spaces and a meta record of md9 in place, so that after a dump either
    // file can be told apart from a newly written one.
    auto reset = [&] {
        tarvtest::WriteFile(SPACE_MAP_FILE, oldMap);
        tarvtest::WriteFile(SPACE_META_FILE, oldMeta);
    };

    {
        SCOPED_TRACE("space lock held by another process");
        reset();
        // The lock is held only as long as this object lives. It ends with the block, so the later
        // blocks can dump again.
        tarvtest::LockHolder holder("/tmp/lock/lock_space", LOCK_EX);
        ASSERT_TRUE(holder.held());
        EXPECT_EQ(TARVSpaceMapFileDump(), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LOCK);
        EXPECT_EQ(tarvtest::ReadFile(SPACE_MAP_FILE), oldMap);
        EXPECT_EQ(tarvtest::ReadFile(SPACE_META_FILE), oldMeta);
    }
    {
        SCOPED_TRACE("md listing fails");
        reset();
        // The array is still listed but fails when its size is asked for. An incomplete listing
        // has to stop the dump before either file is touched.
        mdfake::Arrays()["/dev/md4"].state = mdfake::State::kFailing;
        mdfake::Arrays()["/dev/md4"].failRequest = mdfake::Request::kSize;
        EXPECT_EQ(TARVSpaceMapFileDump(), -1);
        EXPECT_EQ(tarvtest::ReadFile(SPACE_MAP_FILE), oldMap);
        EXPECT_EQ(tarvtest::ReadFile(SPACE_META_FILE), oldMeta);
        // Only the state is set back. failRequest stays at kSize, and the next block still expects
        // a successful dump.
        mdfake::Arrays()["/dev/md4"].state = mdfake::State::kRunning;
    }
    {
        SCOPED_TRACE("the lock is free again after every failure");
        reset();
        EXPECT_EQ(TARVSpaceMapFileDump(), 1);
        EXPECT_EQ(tarvtest::ReadFile(SPACE_MAP_FILE), kPlainMap);
    }
    {
        // From here on the failure comes late. reset() wrote the empty map, yet kPlainMap is
        // expected after a result of -1: the map and the meta file are already replaced when the
        // history copy fails.
        SCOPED_TRACE("read-only history directory");
        reset();
        // A time far from the earlier dumps, so the name cannot be that of a copy already there.
        // In UTC the stamp is 20270115_080000. Reading g_now directly does not advance it, so the
        // dump's first look at the clock gets the same second.
        g_now = 1800000000;
        struct tm tm{};
        localtime_r(&g_now, &tm);
        char stamp[32];
        strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &tm);
        const std::string copy = std::string("/etc/space/space_history_") + stamp + ".xml";
        tarvtest::MakeDirs("/etc/space", 0700);
        // Root is not stopped by permission bits, so the directory is made read-only by a mount.
        // It is first bound to itself to become a mount point, because Linux applies the read-only
        // flag of a bind mount only on a remount.
        ASSERT_EQ(mount("/etc/space", "/etc/space", nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(mount(nullptr, "/etc/space", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
        tarvtest::SyslogClear();
        EXPECT_EQ(TARVSpaceMapFileDump(), -1);
        // Undone before the other checks, since an ASSERT below would leave the function, and the
        // next block has to create an entry in this directory.
        umount("/etc/space");
        EXPECT_EQ(tarvtest::ReadFile(SPACE_MAP_FILE), kPlainMap);
        SPACE_META *meta = nullptr;
        ASSERT_EQ(TARVSpaceMetaGet("/dev/md4", &meta), 0);
        // reset() left only a record for md9, so a record for md4 was written by this very dump.
        EXPECT_STREQ(meta->szReuseSpaceId, "reuse_2");
        TARVSpaceMetaListFree(meta);
        // The line names the temporary file that could not be made, not the copy.
        EXPECT_TRUE(tarvtest::SyslogContains("Failed to fopen " + copy + "." + std::to_string(getpid()) + ".XXXXXX, errno="));
        // The comma after the name matters: a message about the temporary file continues with a
        // dot at that place, so the two cannot be confused.
        EXPECT_FALSE(tarvtest::SyslogContains("Failed to fopen " + copy + ","));
        EXPECT_FALSE(tarvtest::SyslogContains("Failed to rename '"));
    }
    {
        SCOPED_TRACE("a history copy that cannot take its name");
        reset();
        // A folder stands at the copy's name, so the written copy cannot be renamed to it.
        g_now = 1800000000;
        struct tm tm{};
        localtime_r(&g_now, &tm);
        char stamp[32];
        strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &tm);
        const std::string copy = std::string("/etc/space/space_history_") + stamp + ".xml";
        // rename cannot put a regular file over a directory, so writing the temporary copy
        // succeeds and only the last step fails. The name is free because the read-only block
        // above could not leave a copy.
        tarvtest::MakeDirs(copy, 0700);
        tarvtest::SyslogClear();
        EXPECT_EQ(TARVSpaceMapFileDump(), -1);
        EXPECT_EQ(tarvtest::ReadFile(SPACE_MAP_FILE), kPlainMap);
        // The message is checked in two halves, because the random part of the temporary name
        // between them is not known.
        EXPECT_TRUE(tarvtest::SyslogContains("Failed to rename '" + copy + "."));
        EXPECT_TRUE(tarvtest::SyslogContains("' to '" + copy + "', errno="));
        EXPECT_FALSE(tarvtest::SyslogContains("Failed to fopen " + copy));
    }
}

// What the disks say of every kind of space comes back from the map: the pool with both
// arrays, its volume and its LUN (the LUN's reference from the pool's metadata area), the
// plain volume, the SSD cache with the cached space's reference and the unused space.
TEST_F(SpaceMapDump, PoolAndArraySpacesReadBackAsTheDisksDescribeThem)
{
    const std::string vgUuid = PoolAppliance();

    // Four and not six: the volume and the LUN on vg1 belong to the pool's one space, and the
    // cache and the unused array count as spaces of their own.
    ASSERT_EQ(TARVSpaceMapFileDump(), 4) << tarvtest::ReadFile("/var/log/sandbox.syslog");
    const std::string map = tarvtest::ReadFile(SPACE_MAP_FILE);
    // The metadata area is a logical volume of vg1 like the others, but it must not show up in the
    // map.
    EXPECT_EQ(map.find(POOL_META_AREA_NAME), std::string::npos) << map;
    EXPECT_NE(map.find(std::string("reference=\"" SPACE_MAP_REF_SSDCACHE ":") + spacetest::kVolume1Uuid + "\" >"),
              std::string::npos)
        << map;
    // Read through libxml2 as well, so that a fault shared by the writer and the parser of the
    // library would not go unnoticed.
    auto paths = XmlAttrs(SPACE_MAP_FILE, "space", "path");
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/md4", "/dev/md5", "/dev/md6", "/dev/vg1"}));
    ASSERT_EQ(TARVSpaceMapFileParse(SPACE_MAP_FILE, &list_), 4);

    struct Space {
        int type;
        std::string dev, ref;
        std::vector<std::string> raids, uuids;
        std::vector<int> levels;
        bool operator==(const Space &) const = default;
    };
    std::vector<Space> spaces;
    for (SPACE_INFO *s = list_; s != nullptr; s = s->next) {
        Space got{s->spaceType, s->szDevPath, s->szRefPath, RaidPaths(s), {}, {}};
        for (const RAID_LIST *r = s->pRaidList; r != nullptr; r = r->next) {
            got.uuids.emplace_back(r->pInfo->szUUID);
            got.levels.push_back(r->pInfo->level);
        }
        spaces.push_back(got);
    }
    // Sorted by device path because the order of the spaces is not part of the check. The arrays
    // inside a space are not sorted: md2 has to come before md3.
    std::sort(spaces.begin(), spaces.end(), [](const Space &a, const Space &b) { return a.dev < b.dev; });
    // The cache's reference is the bare UUID here, although the map text above has it behind a
    // prefix: the parser removes it.
    EXPECT_EQ(spaces, (std::vector<Space>{
                          {SPACE_TYPE_VOLUME, "/dev/md4", "/volume2", {"/dev/md4"}, {kMd4Uuid}, {RAID_LEVEL_RAID1}},
                          {SPACE_TYPE_SSD_CACHE, "/dev/md5", spacetest::kVolume1Uuid, {"/dev/md5"}, {kMd5Uuid},
                           {RAID_LEVEL_RAID0}},
                          {SPACE_TYPE_UNUSED, "/dev/md6", SPACE_MAP_REF_UNUSED, {"/dev/md6"}, {kMd6Uuid},
                           {RAID_LEVEL_RAID1}},
                          {SPACE_TYPE_STORAGE_POOL, "/dev/vg1", SPACE_MAP_REF_POOL, {"/dev/md2", "/dev/md3"},
                           {kMd2Uuid, kMd3Uuid}, {RAID_LEVEL_RAID5, RAID_LEVEL_RAID1}},
                      }))
        << map;

    SPACE_INFO *pool = nullptr;
    for (SPACE_INFO *s = list_; s != nullptr; s = s->next)
        if (s->spaceType == SPACE_TYPE_STORAGE_POOL)
            pool = s;
    ASSERT_NE(pool, nullptr);
    const LVM_VG_INFO *vg = pool->pVG;
    ASSERT_NE(vg, nullptr);
    EXPECT_STREQ(vg->szPath, "/dev/vg1");
    EXPECT_STREQ(vg->szUUID, vgUuid.c_str());
    EXPECT_EQ(vg->designedPVs, 2);
    EXPECT_EQ(vg->blNormal, 1);
    // The expected sizes are asked from vgs in bytes as "size:free", since they depend on what LVM
    // keeps for itself on the devices.
    const std::string sizes = lvmtest::LvmArrays::Report(
        {"/sbin/vgs", "--noheading", "--units", "b", "--nosuffix", "--separator", ":", "-o", "vg_size,vg_free", "vg1"});
    EXPECT_EQ(std::to_string(vg->totalSize) + ":" + std::to_string(vg->freeSize), sizes);
    // 4194304 bytes are 4 MiB, LVM's default extent size.
    EXPECT_EQ(vg->extentSize, 4194304u);
    struct Lv {
        int type;
        std::string path, ref;
        bool operator==(const Lv &) const = default;
    };
    std::vector<Lv> lvs;
    for (const LVM_LV_INFO *lv = vg->lvList; lv != nullptr; lv = lv->next)
        lvs.push_back({lv->type, lv->szPath, lv->szRefPath});
    // "/volume1" is the mount path of the LV volume_1. The text "pool volume" from the metadata
    // area is its description and belongs in the meta file, not here.
    EXPECT_EQ(lvs, (std::vector<Lv>{{SPACE_TYPE_VOLUME, "/dev/vg1/volume_1", "/volume1"},
                                    {SPACE_TYPE_ISCSI_LUN, "/dev/vg1/iscsi_0", kLunRef}}))
        << map;
    for (SPACE_INFO *s = list_; s != nullptr; s = s->next) {
        if (s != pool) {
            EXPECT_EQ(s->pVG, nullptr) << s->szDevPath;
        }
    }
}

// The meta file follows the disks: a section for each volume, LUN and unused space with
// its block's desc and reuse id, one per "volume_" key of a pool's area, and one for the
// pool; an SSD cache and a pool's LUN get none.
TEST_F(SpaceMapDump, MetaFileHoldsTheRecordsOfTheRebuiltSpaces)
{
    PoolAppliance();
    // A record for an array that does not exist. The four records expected below leave no place
    // for it.
    tarvtest::WriteFile(SPACE_META_FILE, "[/dev/md9]\n\t desc=\"gone\"\n\t reuse_space_id=\"reuse_9\"\n");

    ASSERT_EQ(TARVSpaceMapFileDump(), 4);

    SPACE_META *metas = nullptr;
    ASSERT_EQ(TARVSpaceMetaEnum(nullptr, &metas), 4);
    struct Meta {
        std::string path, desc, reuse;
        bool operator==(const Meta &) const = default;
    };
    std::vector<Meta> got;
    for (const SPACE_META *m = metas; m != nullptr; m = m->next)
        got.push_back({m->szPath, m->szDesc, m->szReuseSpaceId});
    // The values were copied into strings above, so the list can be freed before the comparison.
    TARVSpaceMetaListFree(metas);
    std::sort(got.begin(), got.end(), [](const Meta &a, const Meta &b) { return a.path < b.path; });
    // volume_1 has its description from the pool's area and an empty reuse id. Neither md5, the
    // cache, nor the LUN iscsi_0 has a record.
    EXPECT_EQ(got, (std::vector<Meta>{{"/dev/md4", "plain", "reuse_2"},
                                      {"/dev/md6", "spare room", "reuse_6"},
                                      {"/dev/vg1", "pool one", "reuse_1"},
                                      {"/dev/vg1/volume_1", "pool volume", ""}}));
}

// An array of an old expansion unit carries no block: in a volume group it is the volume
// of that group's number, whatever its own number is.
TEST_F(SpaceMapDump, OldExpansionUnitArrayInAGroupIsTheVolumeOfThatGroup)
{
    // The group is vg2 and the array md101, so that the two numbers differ: /volume2 shows that
    // the group's number decides, where md101 without a group gave /volumeX1.
    lvm_ = std::make_unique<lvmtest::LvmArrays>(std::vector<std::string>{"/dev/md101"});
    lvmtest::LvmArrays::CreateVG("vg2", {"/dev/md101"});
    lvmtest::LvmArrays::AddLVs("vg2", {{"lv", kLvUuid, 0, 0, 1}});
    Disk("sdq");
    Array("md101", 1, {"sdq1"}, kMd101Uuid);

    ASSERT_EQ(TARVSpaceMapFileDump(), 1) << tarvtest::ReadFile("/var/log/sandbox.syslog");
    ASSERT_EQ(TARVSpaceMapFileParse(SPACE_MAP_FILE, &list_), 1) << tarvtest::ReadFile(SPACE_MAP_FILE);
    EXPECT_EQ(list_->spaceType, SPACE_TYPE_VOLUME) << tarvtest::ReadFile(SPACE_MAP_FILE);
    EXPECT_STREQ(list_->szRefPath, "/volume2");
    EXPECT_STREQ(list_->szDevPath, "/dev/vg2/lv");
    EXPECT_EQ(RaidPaths(list_), std::vector<std::string>{"/dev/md101"});
    ASSERT_NE(list_->pVG, nullptr);
    EXPECT_STREQ(list_->pVG->szPath, "/dev/vg2");
    // No block states a designed count here, and the group has one physical volume.
    EXPECT_EQ(list_->pVG->designedPVs, 1);
    EXPECT_EQ(XmlAttrs(SPACE_MAP_FILE, "volume", "dev_path"), std::vector<std::string>{"/dev/vg2/lv"});
}

// A model without RAID has at most the one volume on its first data device, and only when
// that carries an ext file system.
TEST_F(SpaceMapDump, ModelWithoutRaidHasTheVolumeOfAnExtDataDevice)
{
    tarvtest::InstallStandIn("/bin/get_key_value", "no\n");
    tarvtest::LoopDevice data(8 << 20, "/dev/sda3");
    struct Case {
        const char *name;
        bool ext4;
        int spaces;
    };
    // The order of the cases matters: the device stays formatted after the second, so the one
    // without a file system has to come first.
    for (const Case c : {Case{"no file system", false, 0}, Case{"ext4", true, 1}}) {
        SCOPED_TRACE(c.name);
        if (c.ext4)
            data.Format("ext4");
        ASSERT_EQ(TARVSpaceMapFileDump(), c.spaces) << tarvtest::ReadFile("/var/log/sandbox.syslog");
        // Frees the list of the previous round and clears the pointer, since the parse below
        // stores a new list in it.
        TARVSpaceInfoListFree(list_);
        list_ = nullptr;
        ASSERT_EQ(TARVSpaceMapFileParse(SPACE_MAP_FILE, &list_), c.spaces);
        // A map without spaces leaves nothing in list_ to look at.
        if (c.spaces == 0)
            continue;
        EXPECT_EQ(list_->spaceType, SPACE_TYPE_VOLUME);
        EXPECT_STREQ(list_->szRefPath, "/volume1");
        EXPECT_STREQ(list_->szDevPath, "/dev/sda3");
        EXPECT_EQ(list_->pRaidList, nullptr);
    }
}

// The disk details of a history copy are outside text too: a serial and a model with the
// characters XML reserves still give a document, and read back as the disk gave them.
TEST_F(SpaceMapDump, DiskDetailsInAHistoryCopyAreEscaped)
{
    PlainVolume();
    faketest::SysBlockDisk("sdc", "running\n");
    // The line break at the end, as sysfs gives it, is not part of the model expected below.
    tarvtest::WriteFile("/sys/block/sdc/device/model", "WD \"Red\" <4TB>\n");
    faketest::Disks()["/dev/sdc"].identify = faketest::IdentifySector("S&N", "FW01");
    // Copies the platform in use and changes only the disk ioctl, so the serial comes from the
    // fake identify data while everything else keeps working as set up.
    TARV_PLATFORM platform = *TARVPlatformGet();
    platform.diskIoctl = faketest::FakeDiskIoctl;
    TARVPlatformSet(&platform);

    ASSERT_EQ(TARVSpaceMapFileDump(), 1) << tarvtest::ReadFile("/var/log/sandbox.syslog");
    const auto copies = History();
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = "/etc/space/" + copies[0];
    EXPECT_NE(tarvtest::ReadFile(copy).find("serial=\"S&amp;N\""), std::string::npos) << tarvtest::ReadFile(copy);
    const auto devs = XmlAttrs(copy, "disk", "dev_path");
    const auto serials = XmlAttrs(copy, "disk", "serial");
    const auto models = XmlAttrs(copy, "disk", "model");
    // The three lists are joined by index below, so they need the same length. That holds even for
    // a disk without details, as XmlAttrs adds an empty string for a missing attribute.
    ASSERT_EQ(devs.size(), 2u);
    ASSERT_EQ(serials.size(), 2u);
    ASSERT_EQ(models.size(), 2u);
    std::map<std::string, std::pair<std::string, std::string>> disks;
    for (size_t i = 0; i < devs.size(); ++i)
        disks[devs[i]] = {serials[i], models[i]};
    // The path is the member partition, sdc3, but the details are those of the whole disk sdc. sdd
    // was given none and reads back empty.
    EXPECT_EQ(disks, (std::map<std::string, std::pair<std::string, std::string>>{
                         {"/dev/sdc3", {"S&N", "WD \"Red\" <4TB>"}}, {"/dev/sdd3", {"", ""}}}));
    ASSERT_EQ(TARVSpaceMapFileParse(copy.c_str(), &list_), 1);
    EXPECT_STREQ(list_->szRefPath, "/volume2");
}

// A group without its physical volumes is no picture of the appliance: nothing is written.
TEST_F(SpaceMapDump, GroupReportingNoPhysicalVolumeKeepsTheMap)
{
    PlainVolume();
    const std::string oldMap = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n</spaces>\n";
    const std::string oldMeta = "[/dev/md9]\n\t desc=\"old\"\n\t reuse_space_id=\"reuse_9\"\n";
    tarvtest::WriteFile(SPACE_MAP_FILE, oldMap);
    tarvtest::WriteFile(SPACE_META_FILE, oldMeta);
    auto vgs = tarvtest::InstallStandIn("/sbin/vgs");
    // Queries that mention pv_name or lv_name print nothing, and any other prints one row for vg1.
    // The group therefore exists, but has neither physical nor logical volumes.
    vgs.Script("case \"$*\" in\n"
               "  *pv_name*|*lv_name*) ;;\n"
               "  *) printf '  vg1|uuid-1|1024B|0B|4194304B\\n' ;;\n"
               "esac\n");

    // The plain volume alone would give 1. The group without PVs turns the whole dump into a
    // failure, before the map, the meta file or a history copy is written.
    EXPECT_EQ(TARVSpaceMapFileDump(), -1);
    EXPECT_EQ(tarvtest::ReadFile(SPACE_MAP_FILE), oldMap);
    EXPECT_EQ(tarvtest::ReadFile(SPACE_META_FILE), oldMeta);
    EXPECT_TRUE(History().empty());
}

}  // namespace
