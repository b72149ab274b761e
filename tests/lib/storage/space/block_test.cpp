/*
 * Tests how the block that describes a space is written to disks, read back and cleared, and how a
 * new one is filled in. Bytes spells out the expected layout independently of the code under test,
 * while Poke and Peek move raw bytes so that reading and writing can be checked apart. The
 * fixtures put loop-device images behind disk names, fake md arrays and mdadm listings, and the
 * tests search the syslog to tell one failure from another. A test makes its disks and arrays
 * first, then its block and path lists or space record, and then calls the code.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../disk/disk_fixture.h"
#include "../raid/mdadm_standin.h"
#include "space_fixture.h"
#include "tarv/raid.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace {

// 1,048,576 bytes of image for a disk. Poke and Peek demand full transfer counts, so the block
// area and the 4096 bytes that tests read from kAt on have to fit inside it.
constexpr uint64_t kDiskBytes = 1 << 20;
constexpr off_t kAt = TARV_BLOCK_OFFSET;

// The bytes of a block as a disk holds them, built field by field.
struct Bytes {
    // Grows at its end with each call, so the order of the calls is the order of the fields on
    // disk and the length so far is the offset of the next field. In a version-5 block the magic
    // ends at 64, the version at 68, the space type at 72 and the space path at 328.
    std::string b;
    Bytes &Int(uint32_t v, bool littleEndian = false)
    {
        // Shifting the value, rather than copying its memory, makes the result independent of the
        // host's byte order: 5 gives 00 00 00 05. Little-endian output walks the same array from
        // the back and gives 05 00 00 00.
        const unsigned char be[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                     static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<char>(littleEndian ? be[3 - i] : be[i]));
        return *this;
    }
    Bytes &Text(const std::string &t, size_t width)
    {
        // Cuts and pads, so the field is exactly width bytes whatever the text's length: "uuid-a"
        // at width 64 becomes 6 characters and 58 NULs. A text that fills the width is stored with
        // no NUL, which the case of the unterminated path relies on.
        std::string f = t.substr(0, width);
        f.resize(width, '\0');
        b += f;
        return *this;
    }
    Bytes &Head(uint32_t version, bool littleEndian = false)
    {
        return Text(TARV_BLOCK_MAGIC, 64).Int(version, littleEndian);
    }
};

using BlockPtr = std::unique_ptr<TARV_BLOCK, void (*)(TARV_BLOCK *)>;
// The deleter travels with the pointer, so a failed ASSERT that leaves a test early still frees
// the block.
BlockPtr NewBlock() { return BlockPtr(TARVSpaceBlockAlloc(), TARVSpaceBlockFree); }

std::vector<std::string> Items(TLIBSZLIST *list) { return disktest::Items(list); }

// Writes through the device node, so that the disk's own cache holds what the code reads.
void Poke(const std::string &dev, off_t at, const std::string &bytes)
{
    const int fd = open(dev.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << dev;
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    // Pushes the bytes from the node's cache down to the image, because Peek is mostly pointed at
    // the image file and not at the node.
    fsync(fd);
    close(fd);
}

std::string Peek(const std::string &file, off_t at, size_t n)
{
    // EXPECT is used below since ASSERT needs a function that returns void. After a failure the
    // caller still gets n bytes, with NULs where nothing was read.
    std::string out(n, '\0');
    const int fd = open(file.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << file;
    EXPECT_EQ(pread(fd, out.data(), n, at), static_cast<ssize_t>(n));
    close(fd);
    return out;
}

// The caller owns the list and frees it with TLIBCSzListFree. Push takes the address of the
// pointer, so the pointer is read again after the last push and not remembered from before.
TLIBSZLIST *List(const std::vector<std::string> &items)
{
    TLIBSZLIST *l = TLIBCSzListAlloc(128);
    for (const auto &i : items)
        TLIBCSzListPush(&l, i.c_str());
    return l;
}

// A test that hands the array to Space() does not free it itself; one that keeps it apart calls
// TARVRaidInfoFree. snprintf cuts a path that is too long for its field and still ends it with a
// NUL.
RAID_INFO *Raid(const std::string &path, const std::vector<std::string> &members)
{
    RAID_INFO *r = TARVRaidInfoAlloc();
    snprintf(r->szPath, sizeof(r->szPath), "%s", path.c_str());
    for (const auto &m : members) {
        RAID_DISK_LIST *d = TARVRaidDiskListAlloc();
        snprintf(d->szPath, sizeof(d->szPath), "%s", m.c_str());
        TARVRaidDiskListPush(&r->pMembers, d);
    }
    return r;
}

// A space record of the appliance: its device, reference and pool paths and its arrays.
SPACE_INFO *Space(const std::string &dev, const std::string &ref, const std::string &pool,
                  const std::vector<RAID_INFO *> &raids, int deviceType = SPACE_DEVICE_PLAIN)
{
    SPACE_INFO *s = TARVSpaceInfoAlloc();
    snprintf(s->szDevPath, sizeof(s->szDevPath), "%s", dev.c_str());
    snprintf(s->szRefPath, sizeof(s->szRefPath), "%s", ref.c_str());
    snprintf(s->szPoolPath, sizeof(s->szPoolPath), "%s", pool.c_str());
    s->deviceType = deviceType;
    // Records built here are volumes throughout; the test that needs a storage pool sets that type
    // in its init request instead.
    s->spaceType = SPACE_TYPE_VOLUME;
    for (RAID_INFO *r : raids)
        TARVRaidListPush(&s->pRaidList, r);
    // Without arrays there is no head to mark, as for the space that sits directly on a disk
    // partition.
    if (s->pRaidList != nullptr)
        s->pRaidList->refCount = 1;
    return s;
}

// GoogleTest builds a new fixture object for each test, so disks_, images_ and space_ start out
// empty. The members are destroyed after TearDown has run, so the loop devices are still there
// while the base class cleans up.
class SpaceBlock : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        // The log is cleared last, so that a message left by the set-up cannot satisfy a
        // SyslogContains check in the test itself.
        Base();
        mdadm_ = mdadmtest::Install();
        tarvtest::SyslogClear();
    }
    void TearDown() override
    {
        // Still null in the tests that build no space, so the free function has to accept null. A
        // second space that a test keeps in a local variable is not reached from here.
        TARVSpaceInfoListFree(space_);
        SpaceAppliance::TearDown();
    }

    // A disk of the appliance ("sdc"), an image of zeros behind "/dev/sdc".
    const tarvtest::LoopDevice &Disk(const std::string &name)
    {
        // Held through unique_ptr so that the device object stays where it is when the vector
        // grows: the reference returned for "sdd" is still valid after "sde" has been added.
        disks_.push_back(std::make_unique<tarvtest::LoopDevice>(kDiskBytes, "/dev/" + name));
        images_[name] = disks_.back()->image();
        return *disks_.back();
    }
    // at() throws for a name that Disk() was not called with, so a misspelt disk ends the test
    // instead of yielding an empty path.
    std::string Image(const std::string &name) { return images_.at(name); }

    // A version-5 block of "/volume1" on md2 with three arrays.
    static BlockPtr Sample()
    {
        BlockPtr b = NewBlock();
        // Supplies version 5, where a newly allocated block has 0. It clears the record, so it has
        // to come before the fields are filled in.
        TARVSpaceBlockReset(b.get());
        strcpy(b->szMagic, TARV_BLOCK_MAGIC);
        b->spaceType = SPACE_TYPE_VOLUME;
        strcpy(b->szSpacePath, "/volume1");
        strcpy(b->szReuseSpaceId, "reuse_1");
        strcpy(b->szDesc, "photos");
        b->isCrossEBox = 1;
        b->cacheMode = 2;
        strcpy(b->szCacheUUID, "cache-uuid");
        b->hasLVM = 1;
        strcpy(b->szVGPath, "/dev/vg1");
        strcpy(b->szVGUUID, "vg-uuid");
        b->designedPVCount = 3;
        for (const char *u : {"uuid-a", "uuid-b", "uuid-c"})
            TLIBCSzListPush(&b->pRaidUUIDs, u);
        return b;
    }

    // The meta file of the spaces with the given reuse ids in use.
    static void Meta(const std::vector<std::string> &ids)
    {
        std::string text;
        // Sections are numbered from md10 up, so two ids give /dev/md10 and /dev/md11 and do not
        // collide with the md2 and md3 that the tests build.
        int n = 0;
        for (const auto &id : ids)
            text += "[/dev/md" + std::to_string(10 + n++) + "]\n\t desc=\"\"\n\t reuse_space_id=\"" + id + "\"\n";
        tarvtest::WriteFile(SPACE_META_FILE, text);
    }

    // An array of the md fake whose members' superblocks carry the UUID.
    static void RunningArray(const std::string &md, const std::vector<std::string> &members, const std::string &uuid)
    {
        // Two sources have to agree: the md fake names the members of the array, and the mdadm
        // listing of a member gives the UUID. The members need no image for this; one test runs
        // md3 on sde3 without ever creating sde.
        spacetest::AddArray(md, 1, members);
        for (const auto &m : members)
            mdadmtest::Examine("/dev/" + m, mdadmtest::Listing12("/dev/" + m, 2, "raid1", 2, "Active device 0", uuid));
    }

    tarvtest::StandIn mdadm_{""};
    SPACE_INFO *space_ = nullptr;
    std::vector<std::unique_ptr<tarvtest::LoopDevice>> disks_;
    std::map<std::string, std::string> images_;
};

// Goes field by field because the records point to their UUID lists, which have to match in
// content and order and not in address. The version counts too, so a record read from an old disk
// needs its version raised before it can equal the one written back.
void ExpectSame(const TARV_BLOCK &a, const TARV_BLOCK &b)
{
    EXPECT_STREQ(a.szMagic, b.szMagic);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.spaceType, b.spaceType);
    EXPECT_STREQ(a.szSpacePath, b.szSpacePath);
    EXPECT_STREQ(a.szReuseSpaceId, b.szReuseSpaceId);
    EXPECT_STREQ(a.szDesc, b.szDesc);
    EXPECT_EQ(a.isCrossEBox, b.isCrossEBox);
    EXPECT_EQ(a.cacheMode, b.cacheMode);
    EXPECT_STREQ(a.szCacheUUID, b.szCacheUUID);
    EXPECT_EQ(a.hasLVM, b.hasLVM);
    EXPECT_STREQ(a.szVGPath, b.szVGPath);
    EXPECT_STREQ(a.szVGUUID, b.szVGUUID);
    EXPECT_EQ(a.designedPVCount, b.designedPVCount);
    EXPECT_EQ(Items(a.pRaidUUIDs), Items(b.pRaidUUIDs));
}

// A new block and a reset one differ: allocation leaves version 0, reset sets the version that the
// writer stores. The UUID list is not null in either, so a caller can push to it straight away.
TEST(SpaceBlockRecord, AllocAndReset)
{
    BlockPtr b = NewBlock();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->version, 0u);
    EXPECT_STREQ(b->szMagic, "");
    EXPECT_EQ(b->cacheMode, static_cast<uint32_t>(TARV_BLOCK_CACHE_NONE));
    ASSERT_NE(b->pRaidUUIDs, nullptr);
    // Dirties a text, a number and the list, so that the reset is seen to clear each of these
    // kinds of field.
    strcpy(b->szDesc, "x");
    b->hasLVM = 1;
    TLIBCSzListPush(&b->pRaidUUIDs, "u");
    TARVSpaceBlockReset(b.get());
    EXPECT_EQ(b->version, 5u);
    EXPECT_EQ(b->cacheMode, 3u);
    EXPECT_STREQ(b->szDesc, "");
    EXPECT_EQ(b->hasLVM, 0u);
    ASSERT_NE(b->pRaidUUIDs, nullptr);
    EXPECT_EQ(b->pRaidUUIDs->nItem, 0);
    // Neither result is checked; coming back from the two calls is the whole test.
    TARVSpaceBlockReset(nullptr);
    TARVSpaceBlockFree(nullptr);
}

TEST_F(SpaceBlock, WritesTheFieldsAtTheirOffsets)
{
    const tarvtest::LoopDevice &sdc = Disk("sdc");
    BlockPtr b = Sample();
    TLIBSZLIST *disks = List({"/dev/sdc"});
    ASSERT_EQ(TARVSpaceDiskBlockSet(disks, b.get()), 0);
    TLIBCSzListFree(disks);

    Bytes want;
    want.Head(5)
        .Int(1)
        .Text("/volume1", 256)
        .Text("reuse_1", 128)
        .Text("photos", 512)
        .Int(1)
        .Int(2)
        .Text("cache-uuid", 256)
        .Int(1)
        .Text("/dev/vg1", 128)
        .Text("vg-uuid", 256)
        .Int(3)
        .Int(3)
        .Text("uuid-a", 64)
        .Text("uuid-b", 64)
        .Text("uuid-c", 64);
    // Guards the expected string itself before the disk is compared with it. The fields ahead of
    // the UUIDs add up to 968 at the end of the description, then 8 for two integers, 256, 4, 128,
    // 256 and 8 for the two counts, which makes 1628. The RAID count is the last of these and so
    // lies at 1624.
    ASSERT_EQ(want.b.size(), 1628u + 3 * 64);
    // Big-endian integers at the version-5 offsets, and nothing after the last UUID.
    EXPECT_EQ(want.b.substr(1624, 4), std::string("\0\0\0\3", 4));
    EXPECT_EQ(Peek(sdc.image(), kAt, want.b.size()), want.b);
    EXPECT_EQ(Peek(sdc.image(), kAt + static_cast<off_t>(want.b.size()), 512), std::string(512, '\0'));
    // Covers the disk from its first byte up to the block, so a write that starts too early shows
    // up here.
    EXPECT_EQ(Peek(sdc.image(), 0, kAt), std::string(kAt, '\0'));

    BlockPtr back = NewBlock();
    ASSERT_EQ(TARVSpaceDiskBlockGet("/dev/sdc", back.get()), 1);
    ExpectSame(*back, *b);
    // A partition path names its disk.
    ASSERT_EQ(TARVSpaceDiskBlockGet("/dev/sdc3", back.get()), 1);
    EXPECT_STREQ(back->szSpacePath, "/volume1");
}

TEST_F(SpaceBlock, ReadsEveryVersion)
{
    Disk("sdc");
    // Fills the path field to its last byte, leaving no NUL on disk. The reader is expected to
    // return the first 255 characters and not to run on into the next field.
    const std::string path256(256, 'p');
    // The fields shared by all versions: a volume "/volume2" on a group of two arrays.
    auto v1 = [](bool le) {
        // Version 1 ends with the designed count. It has no RAID count and no UUIDs, hence the
        // empty list expected for it. It occurs in both byte orders, so the reader has to
        // recognise the version bytes 01 00 00 00, which read as big-endian would be 16777216.
        return Bytes().Head(1, le).Int(1, le).Text("/volume2", 256).Int(1, le).Text("/dev/vg2", 128).Text("vg2-uuid", 256).Int(2, le).b;
    };
    // The tail that versions 2 to 5 share, from the LVM flag on. They differ in what stands
    // between the path and this tail: nothing in version 2, the cross-box flag in 3, reuse id,
    // description and flag in 4, and in 5 also the cache mode and cache UUID after the flag.
    auto lvm = [] { return Bytes().Int(1).Text("/dev/vg2", 128).Text("vg2-uuid", 256).Int(2).Int(2).Text("u1", 64).Text("u2", 64).b; };
    // A result of 1 means a block was found, 0 that there is none and -1 an error. Rows with 0
    // expect a reset record: version 5, cache mode 3 and empty texts. Rows with logged set are
    // checked by result and message alone, so their other columns are fillers.
    struct Case {
        const char *what;
        std::string bytes;
        int result;
        uint32_t version;
        std::string path, reuse, desc;
        uint32_t cross, cacheMode, hasLVM, designed;
        std::vector<std::string> uuids;
        const char *logged;
    } cases[] = {
        {"zeros", std::string(2048, '\0'), 0, 5, "", "", "", 0, 3, 0, 0, {}, nullptr},
        {"foreign magic", Bytes().Text("SOMEONE_ELSES_BLOCK", 64).Int(5).b, 0, 5, "", "", "", 0, 3, 0, 0, {}, nullptr},
        {"version 0", Bytes().Head(0).Int(1).Text("/volume2", 256).b, 0, 5, "", "", "", 0, 3, 0, 0, {}, nullptr},
        {"version 6", Bytes().Head(6).b, -1, 0, "", "", "", 0, 0, 0, 0, {}, "bad tarvblock version 6 of /dev/sdc"},
        {"version 1 little-endian", v1(true), 1, 1, "/volume2", "", "", 0, 3, 1, 2, {}, nullptr},
        {"version 1 big-endian", v1(false), 1, 1, "/volume2", "", "", 0, 3, 1, 2, {}, nullptr},
        {"version 2", Bytes().Head(2).Int(1).Text("/volume2", 256).b + lvm(), 1, 2, "/volume2", "", "", 0, 3, 1, 2,
         {"u1", "u2"}, nullptr},
        {"version 3", Bytes().Head(3).Int(1).Text("/volume2", 256).Int(1).b + lvm(), 1, 3, "/volume2", "", "", 1, 3, 1,
         2, {"u1", "u2"}, nullptr},
        {"version 4", Bytes().Head(4).Int(1).Text("/volume2", 256).Text("reuse_4", 128).Text("docs", 512).Int(1).b + lvm(),
         1, 4, "/volume2", "reuse_4", "docs", 1, 3, 1, 2, {"u1", "u2"}, nullptr},
        {"a RAID count of a damaged disk",
         Bytes().Head(2).Int(1).Text("/volume2", 256).Int(1).Text("/dev/vg2", 128).Text("vg2-uuid", 256).Int(2).Int(0xFFFFFFFF).b,
         -1, 0, "", "", "", 0, 0, 0, 0, {}, "failed to read RAID Count from disk tarvblock"},
        {"a path without its NUL", Bytes().Head(5).Int(1).Text(path256, 256).Text("", 128).Text("", 512).Int(0).Int(3).Text("", 256).b + lvm(),
         1, 5, path256.substr(0, 255), "", "", 0, 3, 1, 2, {"u1", "u2"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = c.bytes;
        // Pads to a fixed 4096 bytes so that a short case also overwrites what a longer one before
        // it left on the disk.
        bytes.resize(4096, '\0');
        Poke("/dev/sdc", kAt, bytes);
        tarvtest::SyslogClear();
        BlockPtr b = NewBlock();
        // A foreign magic or version 0 counts as no block, but version 6 and a RAID count of
        // 0xFFFFFFFF are errors: there the magic matches and the contents cannot be used.
        ASSERT_EQ(TARVSpaceDiskBlockGet("/dev/sdc", b.get()), c.result);
        if (c.logged != nullptr) {
            EXPECT_TRUE(tarvtest::SyslogContains(c.logged));
            continue;
        }
        EXPECT_STREQ(b->szMagic, c.result == 1 ? TARV_BLOCK_MAGIC : "");
        EXPECT_EQ(b->version, c.version);
        EXPECT_EQ(b->spaceType, c.result == 1 ? 1u : 0u);
        EXPECT_EQ(b->szSpacePath, c.path);
        EXPECT_EQ(b->szReuseSpaceId, c.reuse);
        EXPECT_EQ(b->szDesc, c.desc);
        EXPECT_EQ(b->isCrossEBox, c.cross);
        EXPECT_EQ(b->cacheMode, c.cacheMode);
        EXPECT_EQ(b->hasLVM, c.hasLVM);
        EXPECT_STREQ(b->szVGPath, c.hasLVM != 0 ? "/dev/vg2" : "");
        EXPECT_EQ(b->designedPVCount, c.designed);
        EXPECT_EQ(Items(b->pRaidUUIDs), c.uuids);
    }
}

// The writer does not keep the version of the record it is given. A little-endian version-1 block
// comes back as big-endian version 5, and the fields that version 1 lacks hold their reset values.
TEST_F(SpaceBlock, AnOldVersionIsWrittenBackAsVersion5)
{
    const tarvtest::LoopDevice &sdc = Disk("sdc");
    Poke("/dev/sdc", kAt,
         Bytes().Head(1, true).Int(1, true).Text("/volume2", 256).Int(1, true).Text("/dev/vg2", 128).Text("vg2-uuid", 256).Int(2, true).b);
    BlockPtr first = NewBlock();
    ASSERT_EQ(TARVSpaceDiskBlockGet("/dev/sdc", first.get()), 1);
    ASSERT_EQ(first->version, 1u);
    TLIBSZLIST *disks = List({"/dev/sdc"});
    ASSERT_EQ(TARVSpaceDiskBlockSet(disks, first.get()), 0);
    TLIBCSzListFree(disks);
    // The version lies at 64, right after the magic. The literal needs its length because it
    // begins with a NUL and would otherwise become an empty string.
    EXPECT_EQ(Peek(sdc.image(), kAt + 64, 4), std::string("\0\0\0\5", 4));

    BlockPtr again = NewBlock();
    ASSERT_EQ(TARVSpaceDiskBlockGet("/dev/sdc", again.get()), 1);
    EXPECT_EQ(again->version, 5u);
    // The record read from the old disk still says 1 and ExpectSame compares versions. The
    // remaining fields have to match as they are.
    first->version = 5;
    ExpectSame(*again, *first);
}

TEST_F(SpaceBlock, WriterSkipsOldExpansionArraysAndRefusesTheBootDevice)
{
    const tarvtest::LoopDevice &sdd = Disk("sdd");
    const tarvtest::LoopDevice &sde = Disk("sde");
    // Membership in md101 is what makes the writer pass over sde. The call still succeeds and
    // writes the other disk.
    mdfake::Member("md101", "sde", "in_sync", "0");
    BlockPtr b = Sample();
    // A gap of the list (a NULL item) is skipped too.
    TLIBSZLIST *disks = TLIBCSzListAlloc(128);
    TLIBCSzListPush(&disks, "/dev/sde");
    // Inserting at index 2 of a list with one item leaves a NULL at index 1, hence three items.
    // Since sdd comes after the gap, its block shows that the loop goes on past both skipped
    // entries.
    TLIBCSzListInsert(&disks, 2, "/dev/sdd");
    ASSERT_EQ(disks->nItem, 3);
    ASSERT_EQ(TARVSpaceDiskBlockSet(disks, b.get()), 0);
    TLIBCSzListFree(disks);
    EXPECT_EQ(Peek(sde.image(), kAt, 4096), std::string(4096, '\0'));
    // Compares 20 bytes with the whole magic, so this holds only while the magic is exactly 20
    // characters long.
    EXPECT_EQ(Peek(sdd.image(), kAt, 20), TARV_BLOCK_MAGIC);
    EXPECT_TRUE(tarvtest::SyslogContains("BAD PARAMETERS"));

    tarvtest::SyslogClear();
    disks = List({"/dev/tarvboot"});
    EXPECT_EQ(TARVSpaceDiskBlockSet(disks, b.get()), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("bad paramters: disk path: /dev/tarvboot"));
    tarvtest::SyslogClear();
    // A partition of the boot device is refused like the device itself, and reading is refused as
    // well as writing.
    EXPECT_EQ(TARVSpaceDiskBlockGet("/dev/tarvboot2", b.get()), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("bad paramters: disk path: /dev/tarvboot2"));
    TLIBCSzListFree(disks);

    // More arrays than a block may hold are refused before any disk is written.
    BlockPtr big = Sample();
    // Added to the three UUIDs of Sample(), this makes TARV_BLOCK_MAX_RAIDS + 3.
    for (int i = 0; i < TARV_BLOCK_MAX_RAIDS; ++i)
        TLIBCSzListPush(&big->pRaidUUIDs, ("u" + std::to_string(i)).c_str());
    disks = List({"/dev/sde"});
    // Takes sde out of md101 again. Otherwise the writer would skip the disk anyway and the zeros
    // checked below would say nothing about the refused count.
    tarvtest::RemoveAll("/sys/block/md101/md/dev-sde");
    EXPECT_EQ(TARVSpaceDiskBlockSet(disks, big.get()), -1);
    EXPECT_EQ(Peek(sde.image(), kAt, 4096), std::string(4096, '\0'));
    // A disk that does not open fails the call.
    TLIBSZLIST *missing = List({"/dev/sdf"});
    EXPECT_EQ(TARVSpaceDiskBlockSet(missing, b.get()), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to open path: /dev/sdf"));
    TLIBCSzListFree(missing);
    TLIBCSzListFree(disks);
}

TEST_F(SpaceBlock, RemoveZerosTheBlockOnly)
{
    const tarvtest::LoopDevice &sdc = Disk("sdc");
    BlockPtr b = Sample();
    TLIBSZLIST *disks = List({"/dev/sdc"});
    ASSERT_EQ(TARVSpaceDiskBlockSet(disks, b.get()), 0);
    // Byte 1368 lies in the VG UUID field of a version-5 block, which starts at 1364. The removal
    // zeros the 1368 bytes ahead of the mark and leaves the mark alone. With the magic gone the
    // reader reports no block, whatever follows.
    Poke("/dev/sdc", kAt + 1368, "M");
    ASSERT_EQ(TARVSpaceDiskBlockRemove(disks), 0);
    TLIBCSzListFree(disks);
    EXPECT_EQ(Peek(sdc.image(), kAt, 1368), std::string(1368, '\0'));
    EXPECT_EQ(Peek(sdc.image(), kAt + 1368, 1), "M");
    BlockPtr back = NewBlock();
    EXPECT_EQ(TARVSpaceDiskBlockGet("/dev/sdc", back.get()), 0);
}

TEST_F(SpaceBlock, DisksOfASpace)
{
    space_ = Space("/dev/vg1", SPACE_MAP_REF_POOL, "/dev/vg1",
                   {Raid("/dev/md2", {"/dev/sdd3", "/dev/sdc3"}), Raid("/dev/md3", {"/dev/sdc5", "/dev/sdd5", "/dev/sde5"})});
    TLIBSZLIST *disks = TLIBCSzListAlloc(128);
    // Five member partitions lie on three disks, so the answer is 3. The first member is on sdd,
    // yet sdc is expected first: the list comes out ordered by path and not by member.
    EXPECT_EQ(TARVSpaceDiskEnum(space_, &disks), 3);
    EXPECT_EQ(Items(disks), (std::vector<std::string>{"/dev/sdc", "/dev/sdd", "/dev/sde"}));
    TLIBCSzListFree(disks);

    // With no arrays to walk, the disk is derived from the space's own device path, /dev/sdf3
    // giving /dev/sdf.
    SPACE_INFO *bare = Space("/dev/sdf3", "/volume4", "/dev/sdf3", {}, SPACE_DEVICE_DISK);
    disks = TLIBCSzListAlloc(128);
    EXPECT_EQ(TARVSpaceDiskEnum(bare, &disks), 1);
    EXPECT_EQ(Items(disks), (std::vector<std::string>{"/dev/sdf"}));
    TLIBCSzListFree(disks);
    TARVSpaceInfoListFree(bare);
    EXPECT_EQ(TARVSpaceDiskEnum(nullptr, &disks), -1);
}

TEST_F(SpaceBlock, EveryDiskOfASpaceCarriesTheBlock)
{
    for (const char *d : {"sdc", "sdd", "sde"})
        Disk(d);
    space_ = Space("/dev/vg1", SPACE_MAP_REF_POOL, "/dev/vg1",
                   {Raid("/dev/md2", {"/dev/sdc3", "/dev/sdd3"}), Raid("/dev/md3", {"/dev/sdc5", "/dev/sdd5", "/dev/sde5"})});
    BlockPtr b = Sample();
    // The block belongs to the disk and not to the partition: sdc and sdd each have a partition in
    // both arrays but carry one block.
    ASSERT_EQ(TARVSpaceBlockSet(space_, b.get()), 0);
    for (const char *d : {"/dev/sdc", "/dev/sdd", "/dev/sde"}) {
        BlockPtr back = NewBlock();
        ASSERT_EQ(TARVSpaceDiskBlockGet(d, back.get()), 1) << d;
        ExpectSame(*back, *b);
    }
    // The first member's disk carries none: the next member's block is read.
    TLIBSZLIST *sdc = List({"/dev/sdc"});
    ASSERT_EQ(TARVSpaceDiskBlockRemove(sdc), 0);
    TLIBCSzListFree(sdc);
    BlockPtr back = NewBlock();
    ASSERT_EQ(TARVSpaceBlockGet(space_, back.get()), 1);
    ExpectSame(*back, *b);

    // sdc was already cleared above, so this also covers a disk with no block left to remove.
    // Afterwards the reader returns 0, meaning no block, and not an error.
    ASSERT_EQ(TARVSpaceBlockRemove(space_), 0);
    EXPECT_EQ(TARVSpaceBlockGet(space_, back.get()), 0);
    // A member whose disk is missing is passed over.
    RAID_INFO *lone = Raid("/dev/md4", {"/dev/sdf3", "/dev/sdc3"});
    // sdf was never created, so reading it fails with a message, while sdc opens but was cleared.
    // The failed disk does not turn the result into -1.
    EXPECT_EQ(TARVSpaceRaidBlockGet(lone, back.get()), 0);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get TARV-block of '/dev/sdf3'"));
    TARVRaidInfoFree(lone);
}

TEST_F(SpaceBlock, InitFromADevicePath)
{
    // The number in the device name leads to the volume path: vg3 gives /volume3 and md102 gives
    // /volumeX2, while vg1000 and md2 both give /volume1. /dev/sdq fits neither pattern and
    // succeeds without touching the path. A VG name without a number fails.
    const struct {
        const char *device;
        int result;
        const char *path;
    } cases[] = {
        {"/dev/vg1000", 0, "/volume1"}, {"/dev/vg3", 0, "/volume3"},  {"/dev/md2", 0, "/volume1"},
        {"/dev/md102", 0, "/volumeX2"}, {"/dev/sdq", 0, "/unchanged"}, {"/dev/vgx", -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        tarvtest::SyslogClear();
        TLIBSZLIST *uuids = List({"u1", "u2"});
        TLIBSZLIST *disks = List({"/dev/sda", "/dev/sdb"});
        TARV_BLOCK_INIT req{};
        req.kind = TARV_BLOCK_INIT_DEVICE;
        req.szDevPath = c.device;
        req.pRaidUUIDs = uuids;
        req.pDisks = disks;
        BlockPtr b = NewBlock();
        // Two presets that must end differently: the path survives if the device name yields none,
        // while the stale UUID below has to give way to the request's list.
        strcpy(b->szSpacePath, "/unchanged");
        TLIBCSzListPush(&b->pRaidUUIDs, "stale");
        EXPECT_EQ(TARVSpaceBlockInit(&req, b.get()), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(b->szSpacePath, c.path);
            EXPECT_STREQ(b->szMagic, TARV_BLOCK_MAGIC);
            EXPECT_EQ(b->version, 5u);
            EXPECT_EQ(b->spaceType, 1u);
            EXPECT_EQ(Items(b->pRaidUUIDs), (std::vector<std::string>{"u1", "u2"}));
        } else {
            EXPECT_TRUE(tarvtest::SyslogContains("Bad VG path: [/dev/vgx]"));
        }
        TLIBCSzListFree(uuids);
        TLIBCSzListFree(disks);
    }
}

TEST_F(SpaceBlock, InitOfASpaceWithoutBlocks)
{
    // Images of zeros: the disks can be read but hold no block to take settings from, so the
    // record has to be built from the space and its arrays.
    Disk("sdc");
    Disk("sdd");
    // With reuse_1 taken, the first free id is the reuse_2 expected below.
    Meta({"reuse_1"});
    RunningArray("md2", {"sdc3", "sdd3"}, "11111111:22222222:33333333:44444444");
    RunningArray("md3", {"sde3"}, "55555555:66666666:77777777:88888888");

    // A volume that owns its devices.
    space_ = Space("/dev/md2", "/volume1", "/dev/md2", {Raid("/dev/md2", {"/dev/sdc3", "/dev/sdd3"})});
    TARV_BLOCK_INIT req{};
    req.kind = TARV_BLOCK_INIT_SPACE;
    req.pSpace = space_;
    BlockPtr b = NewBlock();
    // Device path and pool path are equal here, and the block gets a reuse id and no LVM flag. For
    // the pool volume below, which has a VG, it is the other way round.
    ASSERT_EQ(TARVSpaceBlockInit(&req, b.get()), 0);
    EXPECT_STREQ(b->szMagic, TARV_BLOCK_MAGIC);
    EXPECT_EQ(b->version, 5u);
    EXPECT_EQ(b->spaceType, 1u);
    EXPECT_STREQ(b->szSpacePath, "/volume1");
    EXPECT_STREQ(b->szReuseSpaceId, "reuse_2");
    EXPECT_EQ(b->hasLVM, 0u);
    EXPECT_EQ(b->cacheMode, 3u);
    EXPECT_EQ(Items(b->pRaidUUIDs), (std::vector<std::string>{"11111111:22222222:33333333:44444444"}));

    // A volume of a pool, with a new array joining the group.
    LVM_VG_INFO *vg = TARVLVMVGInfoAlloc();
    strcpy(vg->szPath, "/dev/vg1");
    strcpy(vg->szUUID, "vg1-uuid");
    // One array is designed so far. The one that joins through szNewRaidPath makes the expected
    // count 1 + 1 = 2, and its UUID goes after that of the existing array.
    vg->designedPVs = 1;
    SPACE_INFO *inPool = Space("/dev/vg1/volume_1", "/volume1", "/dev/vg1", {Raid("/dev/md2", {"/dev/sdc3", "/dev/sdd3"})});
    inPool->pVG = vg;
    req.pSpace = inPool;
    req.szNewRaidPath = "/dev/md3";
    BlockPtr p = NewBlock();
    ASSERT_EQ(TARVSpaceBlockInit(&req, p.get()), 0);
    EXPECT_STREQ(p->szReuseSpaceId, "");
    EXPECT_EQ(p->hasLVM, 1u);
    EXPECT_STREQ(p->szVGPath, "/dev/vg1");
    EXPECT_STREQ(p->szVGUUID, "vg1-uuid");
    EXPECT_EQ(p->designedPVCount, 2u);
    EXPECT_EQ(Items(p->pRaidUUIDs),
              (std::vector<std::string>{"11111111:22222222:33333333:44444444", "55555555:66666666:77777777:88888888"}));

    // A new array that cannot be read fails the init.
    req.szNewRaidPath = "/dev/md9";
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVSpaceBlockInit(&req, p.get()), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get RAID [/dev/md9] info"));
    // TearDown frees space_ alone, so this second space is released here.
    TARVSpaceInfoListFree(inPool);
}

TEST_F(SpaceBlock, InitOfTheOtherKinds)
{
    RunningArray("md2", {"sdc3"}, "11111111:22222222:33333333:44444444");
    TLIBSZLIST *disks = List({"/dev/sdc"});
    TLIBSZLIST *raids = List({"/dev/md2"});

    // A create request spells out the fields of the record. The UUIDs are the exception: they are
    // looked up through the array paths, so an array that cannot be read fails the call.
    TARV_BLOCK_INIT create{};
    create.kind = TARV_BLOCK_INIT_CREATE;
    create.spaceType = SPACE_TYPE_STORAGE_POOL;
    strcpy(create.szSpacePath, "/dev/vg2");
    strcpy(create.szDesc, "pool");
    strcpy(create.szReuseSpaceId, "reuse_3");
    create.cacheMode = 3;
    create.hasLVM = 1;
    strcpy(create.szVGPath, "/dev/vg2");
    create.designedPVCount = 1;
    create.pRaidPaths = raids;
    create.pDisks = disks;
    BlockPtr b = NewBlock();
    ASSERT_EQ(TARVSpaceBlockInit(&create, b.get()), 0);
    EXPECT_EQ(b->spaceType, 4u);
    EXPECT_STREQ(b->szDesc, "pool");
    EXPECT_STREQ(b->szVGPath, "/dev/vg2");
    EXPECT_EQ(Items(b->pRaidUUIDs), (std::vector<std::string>{"11111111:22222222:33333333:44444444"}));

    TLIBSZLIST *unreadable = List({"/dev/md9"});
    create.pRaidPaths = unreadable;
    BlockPtr c = NewBlock();
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVSpaceBlockInit(&create, c.get()), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get RAID UUID: ret = -1"));

    TARV_BLOCK_INIT def{};
    def.kind = TARV_BLOCK_INIT_DEFAULT;
    BlockPtr d = NewBlock();
    // The default kind needs nothing but the kind itself and describes a volume at /volume1.
    ASSERT_EQ(TARVSpaceBlockInit(&def, d.get()), 0);
    EXPECT_STREQ(d->szSpacePath, "/volume1");
    EXPECT_EQ(d->spaceType, 1u);
    EXPECT_EQ(d->version, 5u);

    // New RAID UUIDs keep the rest of the block.
    TLIBSZLIST *uuids = List({"n1"});
    TARV_BLOCK_INIT again{};
    again.kind = TARV_BLOCK_INIT_RAIDS;
    again.pRaidUUIDs = uuids;
    again.pDisks = disks;
    // b still holds the record from the create request. This kind edits the block it is given, so
    // the description must outlive the change of UUIDs.
    ASSERT_EQ(TARVSpaceBlockInit(&again, b.get()), 0);
    EXPECT_EQ(Items(b->pRaidUUIDs), (std::vector<std::string>{"n1"}));
    EXPECT_STREQ(b->szDesc, "pool");

    // Three requests are refused: an unknown kind, a known kind without the lists it needs, and no
    // request at all.
    TARV_BLOCK_INIT bad{};
    bad.kind = 5;
    EXPECT_EQ(TARVSpaceBlockInit(&bad, d.get()), -1);
    bad.kind = TARV_BLOCK_INIT_RAIDS;  // without its lists
    EXPECT_EQ(TARVSpaceBlockInit(&bad, d.get()), -1);
    EXPECT_EQ(TARVSpaceBlockInit(nullptr, d.get()), -1);
    for (TLIBSZLIST *l : {disks, raids, unreadable, uuids})
        TLIBCSzListFree(l);
}

class SpaceBlockEunit : public SpaceBlock {
protected:
    void SetUp() override
    {
        SpaceBlock::SetUp();
        eboxtest::MountScsiHostTree();
        // sdga and sdgb count as disks of an expansion unit; the cross-box flag turns on whether a
        // list mixes them with disks of the head unit.
        disktest::EunitHost(3, "/dev/sdga,/dev/sdgb");
        tarvtest::WriteFile("/tmp/eunitseq", "eunitseq=sdg\n");
        // The board's answers next to the md fake's.
        TARV_PLATFORM p = *TARVPlatformGet();
        // Working on a copy of the current platform keeps its other entries, which the base class
        // set-up has to have put in place before this point.
        p.boardOpen = eboxtest::FakeBoardOpen;
        p.boardIoctl = eboxtest::FakeBoardIoctl;
        TARVPlatformSet(&p);
    }
};

TEST_F(SpaceBlockEunit, UpdateAfterARaidChange)
{
    for (const char *d : {"sdc", "sdd", "sdga"})
        Disk(d);
    space_ = Space("/dev/md2", "/volume1", "/dev/md2", {Raid("/dev/md2", {"/dev/sdc3", "/dev/sdd3"})});
    BlockPtr b = Sample();
    // Starts at 0, so the 1 expected after the update has to come from sdga joining.
    b->isCrossEBox = 0;
    TLIBCSzListReset(b->pRaidUUIDs);
    TLIBCSzListPush(&b->pRaidUUIDs, "first");
    TLIBCSzListPush(&b->pRaidUUIDs, "old");
    TLIBCSzListPush(&b->pRaidUUIDs, "last");
    ASSERT_EQ(TARVSpaceBlockSet(space_, b.get()), 0);
    // The bytes of sdc serve as the reference for sdd too, since both were given the same block.
    const std::string before = Peek(Image("sdc"), kAt, 4096);

    // A new array that cannot be read: nothing is written anywhere.
    TLIBSZLIST *joined = List({"/dev/sdga"});
    TARV_BLOCK_UPDATE bad{};
    bad.pSpace = space_;
    bad.szNewRaidPath = "/dev/md9";
    bad.szOldRaidUUID = "old";
    bad.szNewRaidUUID = "new";
    bad.pJoinedDisks = joined;
    // The new array is looked up before the first write. The members keep their old bytes and the
    // joining disk stays zero, so a failed update leaves no mix of old and new blocks.
    EXPECT_EQ(TARVSpaceBlockUpdate(&bad), -1);
    EXPECT_EQ(Peek(Image("sdc"), kAt, 4096), before);
    EXPECT_EQ(Peek(Image("sdd"), kAt, 4096), before);
    EXPECT_EQ(Peek(Image("sdga"), kAt, 4096), std::string(4096, '\0'));

    TARV_BLOCK_UPDATE req = bad;
    // Without an array path the request just swaps one UUID for another. "new" takes the place of
    // "old" in the middle of the list, and the joined disk gets the same block as the members,
    // description included.
    req.szNewRaidPath = nullptr;
    ASSERT_EQ(TARVSpaceBlockUpdate(&req), 0);
    for (const char *d : {"/dev/sdc", "/dev/sdd", "/dev/sdga"}) {
        SCOPED_TRACE(d);
        BlockPtr back = NewBlock();
        ASSERT_EQ(TARVSpaceDiskBlockGet(d, back.get()), 1);
        EXPECT_EQ(Items(back->pRaidUUIDs), (std::vector<std::string>{"first", "new", "last"}));
        EXPECT_EQ(back->isCrossEBox, 1u);
        EXPECT_STREQ(back->szDesc, "photos");
    }
    TLIBCSzListFree(joined);
    EXPECT_EQ(TARVSpaceBlockUpdate(nullptr), -1);
}

TEST_F(SpaceBlockEunit, CrossEBoxAndReuseIds)
{
    TLIBSZLIST *head = List({"/dev/sda", "/dev/sdb3"});
    TLIBSZLIST *mixed = List({"/dev/sda", "/dev/sdga"});
    // Head-unit disks answer 0, also when one is given as a partition. One expansion-unit disk
    // beside them is enough for 1, and a missing list counts as 0.
    EXPECT_EQ(TARVSpaceIsCrossEBox(head), 0);
    EXPECT_EQ(TARVSpaceIsCrossEBox(mixed), 1);
    EXPECT_EQ(TARVSpaceIsCrossEBox(nullptr), 0);
    TLIBCSzListFree(head);
    TLIBCSzListFree(mixed);

    // Leaves a gap between the used ids: the lowest free one is taken, not the one after the
    // highest.
    Meta({"reuse_1", "reuse_3"});
    char id[16] = "?";
    ASSERT_EQ(TARVSpaceReuseIdUnusedGet(id, sizeof(id)), 0);
    EXPECT_STREQ(id, "reuse_2");
    EXPECT_EQ(TARVSpaceReuseIdUnusedGet(id, 0), -1);
    EXPECT_EQ(TARVSpaceReuseIdUnusedGet(nullptr, 16), -1);
    EXPECT_EQ(TARVSpaceReuseIdUnusedGet(id, 7), -1);  // "reuse_2" and its NUL take 8

    // The space type can overrule the second argument: a volume gives 1 although 0 is passed, and
    // a LUN gives 0 although 1 is passed.
    EXPECT_EQ(SpaceBlockHasLVMGet(SPACE_TYPE_VOLUME, 0), 1);
    EXPECT_EQ(SpaceBlockHasLVMGet(SPACE_TYPE_ISCSI_LUN, 1), 0);
    EXPECT_EQ(SpaceBlockHasLVMGet(SPACE_TYPE_STORAGE_POOL, 1), 1);
    EXPECT_EQ(SpaceBlockHasLVMGet(SPACE_TYPE_SSD_CACHE, 0), 0);
}

}  // namespace
