/*
 * Checks the pool metadata store against bytes that the tests write and read themselves. The area
 * starts with a 72-byte header of magic, version and count, followed by slots that pair a key
 * field with a value field. Header(), Entry() and Put() lay it out, Value(), Add() and Entries()
 * go through the calls under test, and Get() reads the raw result back. Make() has to come first,
 * since the others open the node it creates. The last test exercises the field helpers on an
 * ordinary file.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "space/space_internal.h"
#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace {

constexpr char kVg[] = "/dev/vg1";
// The calls are given only kVg; this is the path they must build from it.
constexpr char kArea[] = "/dev/vg1/tarv_vg_reserved_area";
constexpr size_t kField = 1024;
constexpr size_t kSlot = 2 * kField;

// The header takes 64 bytes of magic, 4 of version and 4 of count. Slot 3 therefore starts at 72 +
// 3 * 2048 = 6216.
size_t SlotAt(int i) { return 72 + kSlot * static_cast<size_t>(i); }

// Pads the text with NULs to a whole field, as it lies on the device. The text may have at most
// 1024 bytes, since the copy takes its full length.
std::string Field(const std::string &text)
{
    std::string f(kField, '\0');
    memcpy(f.data(), text.data(), text.size());
    return f;
}

// Most significant byte first, whatever the host's own order: 3 becomes 00 00 00 03.
std::string Be(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Looks for the text anywhere in the messages collected, so a test calls SyslogClear() first when
// an earlier message could match.
bool Logged(const std::string &text)
{
    for (const auto &m : tarvtest::SyslogMessages())
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}

// The area of vg1 is a block device of fixed size, built byte by byte through its node:
// no device-mapper here, so a loop device stands where the logical volume would be.
class PoolMeta : public ::testing::Test {
protected:
    // The default of 65536 bytes has room for the header and 31 whole slots.
    void Make(uint64_t size = 64 * 1024)
    {
        tarvtest::MakeDirs("/dev/vg1");
        loop_ = std::make_unique<tarvtest::LoopDevice>(size, kArea);
    }
    // A failed ASSERT returns from this helper only; the test is marked as failed but its body
    // goes on.
    void Put(size_t at, const std::string &bytes)
    {
        int fd = open(kArea, O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)), static_cast<ssize_t>(bytes.size()));
        // Writes the bytes through to the device before the code under test opens it.
        fsync(fd);
        close(fd);
    }
    std::string Get(size_t at, size_t n)
    {
        std::string out(n, '\0');
        int fd = open(kArea, O_RDONLY);
        // ASSERT works only in functions that return void, so a helper with a result has to use
        // EXPECT.
        EXPECT_GE(fd, 0);
        EXPECT_EQ(pread(fd, out.data(), n, static_cast<off_t>(at)), static_cast<ssize_t>(n));
        close(fd);
        return out;
    }
    // The version lands at byte 64 and the count at byte 68. The magic is padded to 64 bytes and
    // must not be longer.
    void Header(uint32_t count, const std::string &magic = POOL_META_MAGIC, uint32_t version = 1)
    {
        std::string h(64, '\0');
        memcpy(h.data(), magic.data(), magic.size());
        Put(0, h + Be(version) + Be(count));
    }
    // Writes the slot but not the count: without a matching Header() the entry does not count as
    // live.
    void Entry(int slot, const std::string &key, const std::string &value) { Put(SlotAt(slot), Field(key) + Field(value)); }
    // Three entries: the reference of a LUN, a description and an SSD-cache setting.
    void Three()
    {
        Make();
        Header(3);
        Entry(0, "/dev/vg1/iscsi_0", "LUN-1");
        Entry(1, "/dev/vg1/volume_1", "desc of one");
        Entry(2, "/dev/vg1/volume_2", "LUN-1");
    }
    std::string Value(const char *key)
    {
        char buf[kField] = "untouched";
        POOL_META_PAIR pair{key, nullptr};
        int rc = TARVSpacePoolMetaGet(kVg, &pair, buf, sizeof(buf));
        return rc == 1 ? std::string(buf) : rc == 0 ? "<none>" : "<error>";
    }
    int Add(const char *key, const char *value)
    {
        POOL_META meta{};
        POOL_META_OPERATOR ops{};
        // -99 keeps a failed open apart from the -1 of a refused add.
        if (TARVSpacePoolMetaOpen(kVg, O_RDWR, &meta, &ops) != 0)
            return -99;
        int rc = ops.pfnAdd(&meta, key, value);
        TARVSpacePoolMetaClose(&meta);
        return rc;
    }
    // The strings are copied into a sorted map before the hash is freed, so comparisons do not
    // depend on the order of the hash.
    std::map<std::string, std::string> Entries()
    {
        TLIBSZHASH *hash = TLIBCSzHashAlloc(1024);
        std::map<std::string, std::string> out;
        EXPECT_EQ(TARVSpacePoolMetaEnum(kVg, &hash), 0);
        TLIBSZLIST *keys = TLIBCSzListAlloc(0);
        TLIBCSzHashEnumKey(hash, &keys);
        for (int i = 0; i < keys->nItem; ++i) {
            const char *k = TLIBCSzListGet(keys, i);
            out[k] = TLIBCSzHashGetValue(hash, k);
        }
        TLIBCSzListFree(keys);
        TLIBCSzHashFree(hash);
        return out;
    }

    std::unique_ptr<tarvtest::LoopDevice> loop_;
};

TEST_F(PoolMeta, OpenChecksMagicAndVersion)
{
    Make();
    // The first magic differs from the right one in its last letter only, and the versions lie on
    // either side of the accepted 1.
    struct Case {
        std::string magic;
        uint32_t version;
        const char *message;
    } cases[] = {
        {"TARVONIX_POOL_META_SUPER_BLOCX", 1, "bad magic number: TARVONIX_POOL_META_SUPER_BLOCX"},
        {"", 1, "bad magic number: "},
        {POOL_META_MAGIC, 2, "failed to init pool meta operators, version: 2"},
        {POOL_META_MAGIC, 0, "failed to init pool meta operators, version: 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        Header(0, c.magic, c.version);
        tarvtest::SyslogClear();
        POOL_META meta{};
        POOL_META_OPERATOR ops{};
        EXPECT_EQ(TARVSpacePoolMetaOpen(kVg, O_RDONLY, &meta, &ops), -1);
        // A failed open hands back neither a descriptor nor operators, so there is nothing to
        // close.
        EXPECT_EQ(meta.fd, -1);
        EXPECT_EQ(ops.pfnAdd, nullptr);
        EXPECT_TRUE(Logged(c.message));
    }
    Header(0);
    POOL_META meta{};
    POOL_META_OPERATOR ops{};
    ASSERT_EQ(TARVSpacePoolMetaOpen(kVg, O_RDONLY, &meta, &ops), 0);
    EXPECT_GE(meta.fd, 0);
    EXPECT_STREQ(meta.szPath, kArea);
    // Opening reads the whole header and leaves the offset at the first slot: 64 + 4 + 4.
    EXPECT_EQ(lseek(meta.fd, 0, SEEK_CUR), 72);
    EXPECT_NE(ops.pfnEnum, nullptr);
    TARVSpacePoolMetaClose(&meta);
    EXPECT_EQ(meta.fd, -1);

    // No area is made where there is none, and no path is cut to fit.
    EXPECT_EQ(TARVSpacePoolMetaOpen("/dev/vg2", O_RDWR | O_CREAT, &meta, &ops), -1);
    EXPECT_FALSE(tarvtest::Exists("/dev/vg2/tarv_vg_reserved_area"));
    // With the area's name behind it the path would have 267 characters. It is refused as a bad
    // parameter instead of opening a shortened path.
    const std::string longVg = "/dev/" + std::string(240, 'v');
    EXPECT_EQ(TARVSpacePoolMetaOpen(longVg.c_str(), O_RDONLY, &meta, &ops), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(PoolMeta, LookUps)
{
    Three();
    EXPECT_EQ(Value("/dev/vg1/volume_1"), "desc of one");
    EXPECT_EQ(Value("/dev/vg1/volume_2"), "LUN-1");
    char buf[32] = "untouched";
    // An absent key is 0 and not an error, and the buffer keeps what it had.
    POOL_META_PAIR absent{"/dev/vg1/volume_9", nullptr};
    EXPECT_EQ(TARVSpacePoolMetaGet(kVg, &absent, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "untouched");
    // By value: the key of the first live entry with it.
    POOL_META_PAIR byValue{nullptr, "LUN-1"};
    EXPECT_EQ(TARVSpacePoolMetaGet(kVg, &byValue, buf, sizeof(buf)), 1);
    EXPECT_STREQ(buf, "/dev/vg1/iscsi_0");
    // Cut to the caller's size.
    char small[6] = "";
    POOL_META_PAIR key{"/dev/vg1/volume_1", nullptr};
    EXPECT_EQ(TARVSpacePoolMetaGet(kVg, &key, small, sizeof(small)), 1);
    EXPECT_STREQ(small, "desc ");
    // A pair with neither key nor value matches nothing and gives 0, whereas a buffer of size 0 is
    // a bad parameter.
    POOL_META_PAIR none{nullptr, nullptr};
    EXPECT_EQ(TARVSpacePoolMetaGet(kVg, &none, buf, sizeof(buf)), 0);
    EXPECT_EQ(TARVSpacePoolMetaGet(kVg, &key, buf, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    EXPECT_EQ(Entries(), (std::map<std::string, std::string>{{"/dev/vg1/iscsi_0", "LUN-1"},
                                                             {"/dev/vg1/volume_1", "desc of one"},
                                                             {"/dev/vg1/volume_2", "LUN-1"}}));
}

TEST_F(PoolMeta, DeleteFreesTheSlotAndAddFillsItAgain)
{
    Three();
    ASSERT_EQ(TARVSpacePoolMetaDelete(kVg, "/dev/vg1/iscsi_0"), 0);
    EXPECT_EQ(Get(SlotAt(0), kField), Field(POOL_META_DELETED_KEY));
    EXPECT_EQ(Get(SlotAt(0) + kField, kField), Field("LUN-1"));  // the value bytes stay
    // The count is of live entries, not of slots. It is now 2 while the last entry still sits in
    // the third slot, so a scan that stopped after two slots would miss volume_2.
    EXPECT_EQ(Get(64, 8), Be(1) + Be(2));
    // The free slot is passed over and the third entry still counted.
    EXPECT_EQ(Value("/dev/vg1/volume_2"), "LUN-1");
    EXPECT_EQ(Value("/dev/vg1/iscsi_0"), "<none>");
    EXPECT_EQ(Entries(), (std::map<std::string, std::string>{{"/dev/vg1/volume_1", "desc of one"},
                                                             {"/dev/vg1/volume_2", "LUN-1"}}));
    // Deleting a key that is already gone succeeds and must not lower the count again.
    EXPECT_EQ(TARVSpacePoolMetaDelete(kVg, "/dev/vg1/iscsi_0"), 0);
    EXPECT_EQ(Get(64, 8), Be(1) + Be(2));

    // The add overwrites both fields of the freed slot, so nothing of the old value is left behind
    // the new one.
    ASSERT_EQ(Add("/dev/vg1/iscsi_1", "LUN-2"), 0);
    EXPECT_EQ(Get(SlotAt(0), kSlot), Field("/dev/vg1/iscsi_1") + Field("LUN-2"));
    EXPECT_EQ(Get(64, 8), Be(1) + Be(3));
    EXPECT_EQ(Value("/dev/vg1/iscsi_1"), "LUN-2");

    // Without a free slot the entry goes after the last one.
    ASSERT_EQ(Add("/dev/vg1/volume_3", "desc of three"), 0);
    EXPECT_EQ(Get(SlotAt(3), kSlot), Field("/dev/vg1/volume_3") + Field("desc of three"));
    EXPECT_EQ(Get(64, 8), Be(1) + Be(4));
}

// Slot 0 is free and the keys lie behind it. An add that took the first free slot without looking
// at the rest would store the key twice.
TEST_F(PoolMeta, AKeyAfterAFreeSlotIsNotAddedTwice)
{
    Three();
    ASSERT_EQ(TARVSpacePoolMetaDelete(kVg, "/dev/vg1/iscsi_0"), 0);
    // Covers the header and four slots, 8264 bytes, so an entry wrongly appended in slot 3 would
    // show as well.
    const std::string before = Get(0, SlotAt(4));
    // Cleared so that the code checked below comes from this add.
    TLIBCErrSetCode(0);
    EXPECT_EQ(Add("/dev/vg1/volume_2", "LUN-9"), -1);
    EXPECT_EQ(TLIBCErrGet(), SPACE_ERR_POOL_META_KEY_EXISTS);
    EXPECT_EQ(Add("/dev/vg1/volume_1", "x"), -1);
    EXPECT_EQ(Get(0, SlotAt(4)), before);
}

TEST_F(PoolMeta, AnAreaWithoutRoomForAnotherSlot)
{
    // Thirteen sectors: the header, three slots and the start of a fourth.
    Make(13 * 512);
    Header(3);
    Entry(0, "a", "1");
    Entry(1, "b", "2");
    Entry(2, "c", "3");
    EXPECT_EQ(Add("d", "4"), -1);
    // The refused add must not raise the count, or later scans would look for an entry that is not
    // there.
    EXPECT_EQ(Get(64, 8), Be(1) + Be(3));
    EXPECT_EQ(Value("c"), "3");

    // A count beyond the slots there are: the scan runs off the device.
    Header(5);
    tarvtest::SyslogClear();
    EXPECT_EQ(Value("e"), "<error>");
    EXPECT_TRUE(Logged("failed to read meta from /dev/vg1/tarv_vg_reserved_area "));
    TLIBSZHASH *hash = TLIBCSzHashAlloc(1024);
    EXPECT_EQ(TARVSpacePoolMetaEnum(kVg, &hash), -1);
    TLIBCSzHashFree(hash);
}

TEST_F(PoolMeta, UpdateChangesTheValueOnly)
{
    Three();
    const std::string header = Get(0, 72);
    POOL_META meta{};
    POOL_META_OPERATOR ops{};
    ASSERT_EQ(TARVSpacePoolMetaOpen(kVg, O_RDWR, &meta, &ops), 0);
    // The result tells how it went: 1 for a value replaced, 0 for a key that is not there.
    EXPECT_EQ(ops.pfnUpdate(&meta, "/dev/vg1/volume_1", "new"), 1);
    EXPECT_EQ(ops.pfnUpdate(&meta, "/dev/vg1/volume_9", "new"), 0);
    // A second operation on the same open starts from the first slot again.
    char buf[16] = "";
    EXPECT_EQ(ops.pfnGetByKey(&meta, "/dev/vg1/iscsi_0", buf, sizeof(buf)), 1);
    EXPECT_STREQ(buf, "LUN-1");
    TARVSpacePoolMetaClose(&meta);
    EXPECT_EQ(Get(SlotAt(1), kSlot), Field("/dev/vg1/volume_1") + Field("new"));
    EXPECT_EQ(Get(0, 72), header);
    EXPECT_EQ(TARVSpacePoolMetaDelete(kVg, "/dev/vg1/volume_9"), 0);
    EXPECT_EQ(Get(0, 72), header);
}

TEST_F(PoolMeta, FieldsKeepTheirEnd)
{
    Three();
    const std::string before = Get(0, SlotAt(4));
    // 1024 characters fill a field and leave no room for the NUL; 1023 is the longest text that
    // fits.
    const std::string full(1024, 'k');
    tarvtest::SyslogClear();
    EXPECT_EQ(Add(full.c_str(), "v"), -1);
    EXPECT_EQ(Add("k", full.c_str()), -1);
    EXPECT_TRUE(Logged("Bad parameters"));
    POOL_META meta{};
    POOL_META_OPERATOR ops{};
    ASSERT_EQ(TARVSpacePoolMetaOpen(kVg, O_RDWR, &meta, &ops), 0);
    EXPECT_EQ(ops.pfnUpdate(&meta, "/dev/vg1/volume_1", full.c_str()), -1);
    TARVSpacePoolMetaClose(&meta);
    EXPECT_EQ(Get(0, SlotAt(4)), before);

    // A damaged key without its NUL is read as its first 1023 bytes.
    Put(SlotAt(1), std::string(kField, 'z'));
    EXPECT_EQ(Value(std::string(1023, 'z').c_str()), "desc of one");
}

TEST(SpaceFields, ReadAndWriteAtTheirWidth)
{
    // An array and not a literal pointer, because mkstemp writes the chosen name into it.
    char path[] = "/tmp/fieldsXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    using namespace tarv::space;
    ASSERT_EQ(SpaceIntWriteString(fd, "abc", 8), 0);
    ASSERT_EQ(SpaceIntWriteInt(fd, 0x01020304u), 0);
    EXPECT_EQ(SpaceIntWriteString(fd, "12345678", 8), -1);  // no room for its NUL
    EXPECT_EQ(SpaceIntWriteString(-1, "a", 8), -1);
    // Eight bytes of padded string and four of integer, most significant first. The two refused
    // writes left nothing in the file. The length is given because the text contains NULs.
    EXPECT_EQ(tarvtest::ReadFile(path), std::string("abc\0\0\0\0\0\x01\x02\x03\x04", 12));

    lseek(fd, 0, SEEK_SET);
    char buf[8];
    // Preset to a value that is not in the file, so a read that stored nothing would be noticed.
    uint32_t v = 7;
    ASSERT_EQ(SpaceIntReadString(fd, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "abc");
    ASSERT_EQ(SpaceIntReadInt(fd, &v), 0);
    EXPECT_EQ(v, 0x01020304u);
    // At the end: a short read gives 0.
    v = 7;
    tarvtest::SyslogClear();
    EXPECT_EQ(SpaceIntReadInt(fd, &v), -1);
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(Logged("Failed to tarv-block int: ret = 0(total should be 4)"));
    EXPECT_EQ(SpaceIntReadString(fd, buf, sizeof(buf)), -1);
    EXPECT_TRUE(Logged("Failed to tarv-block string: ret = 0(total should be 8)"));
    EXPECT_EQ(SpaceIntReadInt(fd, nullptr), -1);
    EXPECT_TRUE(Logged("bad parameters"));
    EXPECT_EQ(SpaceIntWriteInt(-1, 1), -1);
    EXPECT_TRUE(Logged("bad paramters"));
    close(fd);
}

}  // namespace
