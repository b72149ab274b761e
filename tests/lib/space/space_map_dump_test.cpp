/*
 * Runs the dump that rebuilds the space map file from the md arrays and the records on their
 * disks, and checks the map, the meta file and the history copies. The fixture fakes md and mdadm,
 * makes small loop disks and replaces the clock. A test first builds arrays and disk blocks, then
 * dumps, then reads the files back through the library's own parser or byte for byte. The dump
 * returns the number of spaces it wrote, or -1. The tests write under "/etc/space" and mount
 * there, so they need root and a system of their own.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../raid/mdadm_standin.h"
#include "common/guard.h"
#include "lock_holder.h"
#include "space/space_internal.h"
#include "space_fixture.h"
#include "tarv/error.h"
#include "tarv/lock.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace {

constexpr uint64_t kDiskBytes = 1 << 20;
// Must stay the same as the UUID spelled out in kPlainMap, which is compared byte for byte.
const char kMd4Uuid[] = "1b7a3e0c:5d2f9a41:8c6e2b17:f04d93a5";
const char kMd101Uuid[] = "aa7a3e0c:5d2f9a41:8c6e2b17:f04d9301";

time_t g_now = 0;
// Moves on by one second per call. History names carry the time in seconds, so dumps made within
// one real second still get names of their own.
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

class SpaceMapDump : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        // Only the nodes the test makes: the LVM tools must not see another test's groups.
        lvm_ = std::make_unique<lvmtest::LvmArrays>(std::vector<std::string>{});
        Base();
        mdadm_ = mdadmtest::Install();
        ASSERT_EQ(TLIBCFileLockCheckDir(), 0);
        // Each test starts from the same moment, which makes the name of the first history copy
        // predictable.
        g_now = 1700000000;
        tarv::space::SpaceMapDumpHooks hooks{1, FakeNow};
        tarv::space::SpaceMapDumpHooksSet(&hooks);
        tarvtest::SyslogClear();
    }
    void TearDown() override
    {
        // Takes the fake clock out first. The base TearDown is overridden here, so it has to be
        // called by hand.
        tarv::space::SpaceMapDumpHooksSet(nullptr);
        SpaceAppliance::TearDown();
    }

    void Disk(const std::string &name)
    {
        // The vector owns the loop device, which therefore lasts until the fixture object goes.
        disks_.push_back(std::make_unique<tarvtest::LoopDevice>(kDiskBytes, "/dev/" + name));
    }

    // An array of the md fake whose members' superblocks carry the UUID, on loop disks.
    void Array(const std::string &md, int level, const std::vector<std::string> &members, const std::string &uuid)
    {
        spacetest::AddArray(md, level, members);
        // Drops the "md" in front: "md101" gives 101. A name without a number after it makes stoi
        // throw.
        const int mdNo = std::stoi(md.substr(2));
        for (const auto &m : members)
            mdadmtest::Examine("/dev/" + m,
                               mdadmtest::Listing12("/dev/" + m, mdNo, "raid1", 2, "Active device 0", uuid));
    }

    // The per-disk block of a space without a VG on the whole disks.
    static void Block(const std::vector<std::string> &disks, int type, const std::string &spacePath,
                      const std::string &reuseId, const std::string &desc, const std::string &raidUuid)
    {
        // Builds one record and writes it to all the disks of the space: reset first, then the
        // fields, since a later reset would undo them. The snprintf calls cut a text that is too
        // long for its field.
        TARV_BLOCK *b = TARVSpaceBlockAlloc();
        TARVSpaceBlockReset(b);
        strcpy(b->szMagic, TARV_BLOCK_MAGIC);
        b->spaceType = static_cast<uint32_t>(type);
        snprintf(b->szSpacePath, sizeof(b->szSpacePath), "%s", spacePath.c_str());
        snprintf(b->szReuseSpaceId, sizeof(b->szReuseSpaceId), "%s", reuseId.c_str());
        snprintf(b->szDesc, sizeof(b->szDesc), "%s", desc.c_str());
        TLIBCSzListPush(&b->pRaidUUIDs, raidUuid.c_str());
        TLIBSZLIST *list = TLIBCSzListAlloc(512);
        for (const auto &d : disks)
            TLIBCSzListPush(&list, ("/dev/" + d).c_str());
        // EXPECT and not ASSERT, which would return here and skip the two frees below.
        EXPECT_EQ(TARVSpaceDiskBlockSet(list, b), 0);
        TLIBCSzListFree(list);
        TARVSpaceBlockFree(b);
    }

    // Two disks, a RAID 1 on their third partitions and the matching record on the whole disks.
    // Dumping just this gives kPlainMap, so a change here needs the same change there.
    void PlainVolume()
    {
        Disk("sdc");
        Disk("sdd");
        Array("md4", 1, {"sdc3", "sdd3"}, kMd4Uuid);
        Block({"sdc", "sdd"}, SPACE_TYPE_VOLUME, "/volume2", "reuse_2", "plain", kMd4Uuid);
    }

    // Returns the names of the timestamped copies, oldest first: the time in the name starts with
    // the year, so sorting by name sorts by age. The 2 in the prefix is the year's first digit and
    // keeps out "space_history" and "space_history_dir". A directory that cannot be opened gives
    // an empty list.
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
};

TEST_F(SpaceMapDump, PlainVolumeIsWrittenExactlyWithItsMetaRecordModesAndMask)
{
    PlainVolume();
    unlink(SPACE_MAP_FILE);
    // The mask can only be read by setting it, so it is set to some value and put back at once.
    const mode_t maskBefore = umask(022);
    umask(maskBefore);

    ASSERT_EQ(TARVSpaceMapFileDump(), 1) << tarvtest::ReadFile("/var/log/sandbox.syslog");

    // The same trick after the dump: it reads the mask the dump left and restores the old one,
    // even if the dump had changed it.
    const mode_t maskAfter = umask(maskBefore);
    EXPECT_EQ(maskAfter, maskBefore);
    EXPECT_EQ(tarvtest::ReadFile(SPACE_MAP_FILE), kPlainMap);
    struct stat st{};
    ASSERT_EQ(stat(SPACE_MAP_FILE, &st), 0);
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
    // Temporary names have something after ".xml", so finding ".xml." in either directory means
    // that one was left over.
    for (const char *dir : {"/etc/space", SPACE_TMP_DIR}) {
        tarv::DirPtr d(opendir(dir));
        while (const dirent *e = readdir(d.get()))
            EXPECT_EQ(std::string(e->d_name).find(".xml."), std::string::npos) << dir << "/" << e->d_name;
    }
}

TEST_F(SpaceMapDump, ArraysOfOldExpansionUnitsWithoutVGGetTheirOwnVolume)
{
    PlainVolume();
    Disk("sdq");
    // No disk block is written for this array, so the dump has to make up the space by itself.
    Array("md101", 1, {"sdq1"}, kMd101Uuid);
    // This array on sda2 must not become a space: the dump counts two, md4 and md101.
    spacetest::AddArray("md1", 1, {"sda2"});

    ASSERT_EQ(TARVSpaceMapFileDump(), 2);
    ASSERT_EQ(TARVSpaceMapFileParse(SPACE_MAP_FILE, &list_), 2);
    const auto recs = Records(list_);
    EXPECT_EQ(RefPaths(list_), (std::vector<std::string>{"/volume2", "/volumeX1"}));
    EXPECT_STREQ(recs[1]->szDevPath, "/dev/md101");
    EXPECT_EQ(RaidPaths(recs[1]), std::vector<std::string>{"/dev/md101"});
    ASSERT_NE(recs[1]->pRaidList, nullptr);
    EXPECT_STREQ(recs[1]->pRaidList->pInfo->szUUID, kMd101Uuid);
}

// A LUN reference with the characters XML reserves is written as entities and reads back
// as it was, with the file still parsing as one document.
TEST_F(SpaceMapDump, ReservedCharactersInValuesReadBackUnchanged)
{
    // Holds an ampersand, a quote and a less-than sign, which would break the attribute or the
    // document if written as they are.
    const char ref[] = "iqn.x:a&b\"c<d";
    Disk("sdc");
    Disk("sdd");
    Array("md4", 1, {"sdc3", "sdd3"}, kMd4Uuid);
    Block({"sdc", "sdd"}, SPACE_TYPE_ISCSI_LUN, ref, "reuse_3", "lun", kMd4Uuid);

    ASSERT_EQ(TARVSpaceMapFileDump(), 1);
    const std::string map = tarvtest::ReadFile(SPACE_MAP_FILE);
    // Looks at the raw text as well, because a reader and writer that both skipped the entities
    // could still agree with each other.
    EXPECT_NE(map.find("reference=\"iqn.x:a&amp;b&quot;c&lt;d\" >"), std::string::npos) << map;
    ASSERT_EQ(TARVSpaceMapFileParse(SPACE_MAP_FILE, &list_), 1);
    EXPECT_EQ(list_->spaceType, SPACE_TYPE_ISCSI_LUN);
    EXPECT_STREQ(list_->szRefPath, ref);
}

// An array whose members cannot be listed now keeps the space and the meta record it had.
TEST_F(SpaceMapDump, ArrayWithoutMembersKeepsItsSpaceAndMetaRecord)
{
    // The plain volume shows that arrays which can be read are dumped as usual beside the one that
    // cannot.
    PlainVolume();
    mdfake::MdFile("md7", "array_state", "clean\n");
    // The array exists and runs but is given no members, so its space can only come from the old
    // map and its description only from the old meta file, both written below.
    mdfake::AddArray("/dev/md7", mdfake::Info(1, 2), 0);
    spacetest::WriteMap(spacetest::MapSpace("/dev/md7", "/volume7", spacetest::MapRaid("/dev/md7", "md7-uuid", "raid1"),
                                            "\t\t\t<volume path=\"/volume7\" dev_path=\"/dev/md7\">\n\t\t\t</volume>\n"));
    tarvtest::WriteFile(SPACE_META_FILE, "[/dev/md7]\n\t desc=\"kept\"\n\t reuse_space_id=\"reuse_7\"\n");

    ASSERT_EQ(TARVSpaceMapFileDump(), 2) << tarvtest::ReadFile("/var/log/sandbox.syslog");
    ASSERT_EQ(TARVSpaceMapFileParse(SPACE_MAP_FILE, &list_), 2);
    auto refs = RefPaths(list_);
    // Sorted because the order of the two spaces is not part of this check.
    std::sort(refs.begin(), refs.end());
    EXPECT_EQ(refs, (std::vector<std::string>{"/volume2", "/volume7"}));
    SPACE_META *meta = nullptr;
    ASSERT_EQ(TARVSpaceMetaGet("/dev/md7", &meta), 0);
    ASSERT_NE(meta, nullptr);
    EXPECT_STREQ(meta->szDesc, "kept");
    EXPECT_STREQ(meta->szReuseSpaceId, "reuse_7");
    TARVSpaceMetaListFree(meta);
}

TEST_F(SpaceMapDump, TwentyNewestHistoryCopiesRemainAndOtherEntriesAreKept)
{
    PlainVolume();
    // Neighbours with nearly the same name, one a directory and one a file, that the clearing of
    // old copies must leave alone.
    tarvtest::MakeDirs("/etc/space/space_history_dir", 0700);
    tarvtest::WriteFile("/etc/space/space_history", "keep\n");

    // One dump more than the limit of 20, so exactly the first copy has to go.
    for (int i = 0; i < 21; ++i)
        ASSERT_EQ(TARVSpaceMapFileDump(), 1) << i;

    const auto copies = History();
    ASSERT_EQ(copies.size(), 20u);
    char oldest[32];
    // The fake clock's start value, turned into local time, gives the name of that first copy.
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
    // Puts back an old map and meta file that differ from anything the dump would write, so an
    // untouched file can be told from a rewritten one.
    auto reset = [&] {
        tarvtest::WriteFile(SPACE_MAP_FILE, oldMap);
        tarvtest::WriteFile(SPACE_META_FILE, oldMeta);
    };

    {
        SCOPED_TRACE("space lock held by another process");
        reset();
        // The holder frees the lock at the end of this block; the later steps depend on that.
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
        mdfake::Arrays()["/dev/md4"].state = mdfake::State::kFailing;
        // Only the size request fails for md4, so the dump finds the array but cannot finish
        // listing it. It must stop before writing either file.
        mdfake::Arrays()["/dev/md4"].failRequest = mdfake::Request::kSize;
        EXPECT_EQ(TARVSpaceMapFileDump(), -1);
        EXPECT_EQ(tarvtest::ReadFile(SPACE_MAP_FILE), oldMap);
        EXPECT_EQ(tarvtest::ReadFile(SPACE_META_FILE), oldMeta);
        // The later steps need the array in working order again.
        mdfake::Arrays()["/dev/md4"].state = mdfake::State::kRunning;
    }
    {
        SCOPED_TRACE("the lock is free again after every failure");
        reset();
        // Succeeds only if the two failures above did not keep the space lock.
        EXPECT_EQ(TARVSpaceMapFileDump(), 1);
        EXPECT_EQ(tarvtest::ReadFile(SPACE_MAP_FILE), kPlainMap);
    }
    {
        SCOPED_TRACE("read-only history directory");
        reset();
        tarvtest::MakeDirs("/etc/space", 0700);
        // Binds the directory onto itself first, so that the remount can make just this mount
        // read-only and not the whole file system.
        ASSERT_EQ(mount("/etc/space", "/etc/space", nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(mount(nullptr, "/etc/space", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
        // Here the call fails although the new map and the new meta record are already in place:
        // the history copy is written after them, and its failure does not undo them. EXPECT lets
        // the test go on to the unmount.
        EXPECT_EQ(TARVSpaceMapFileDump(), -1);
        // Must come off before the test ends, or later tests could not write to the directory.
        umount("/etc/space");
        EXPECT_EQ(tarvtest::ReadFile(SPACE_MAP_FILE), kPlainMap);
        SPACE_META *meta = nullptr;
        ASSERT_EQ(TARVSpaceMetaGet("/dev/md4", &meta), 0);
        EXPECT_STREQ(meta->szReuseSpaceId, "reuse_2");
        TARVSpaceMetaListFree(meta);
    }
}

}  // namespace
