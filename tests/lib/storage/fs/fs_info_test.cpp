/*
 * Checks the records, path lists and type codes the library derives from the mount table and from
 * statfs. Most tests make real mounts first, then compare what comes back with the sizes and flags
 * they mounted with; two others replace the table or hide "/proc" altogether. Mount objects live
 * until the end of their test, so the order in which they are declared is the order of the table
 * entries. Output pointers often start at an invalid address, to tell a stored null from an
 * untouched pointer.
 */
#include <gtest/gtest.h>

#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fs/fs_internal.h"
#include "fs_fixture.h"
#include "tarv/error.h"

using namespace fstest;
using Strings = std::vector<std::string>;

namespace {

// Owns the array from FSInfoGetAll and frees it even when an ASSERT leaves the test early. The
// array does not carry its length, so a test must set n to the number of paths asked for, not to
// the number of records returned.
struct Records {
    FS_INFO **array = nullptr;
    int n = 0;
    ~Records()
    {
        // Slots without a record are null and are passed on as they are; FSInfoFree takes null.
        for (int i = 0; array != nullptr && i < n; ++i)
            FSInfoFree(array[i]);
        free(array);
    }
};

TEST(FSInfo, RecordsOfRealMounts)
{
    auto v1 = Tmpfs("/volume1", "8m");
    Volume v2("ext4", "/volume2");
    Volume v3("ext3", "/volume3", MS_RDONLY | MS_NOATIME);
    tarvtest::MakeDirs("/volume4");  // not mounted

    // The order differs from that of the mounts on purpose: slot i of the result belongs to path i
    // of the list, not to the i-th table entry. Five paths give five slots, but the return value
    // counts only the three that were filled.
    const Strings paths = {"/volume3", "/volume4", "/volume1", "/volume2", "/volume1/"};
    TLIBSZLIST *list = List(paths);
    Records r;
    r.n = static_cast<int>(paths.size());
    ASSERT_EQ(FSInfoGetAll(list, &r.array), 3);
    TLIBCSzListFree(list);
    ASSERT_NE(r.array, nullptr);

    FS_INFO *ro = r.array[0], *none = r.array[1], *tmp = r.array[2], *ext4 = r.array[3], *slash = r.array[4];
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(slash, nullptr);  // "/volume1/" is not how the table names it
    ASSERT_NE(ro, nullptr);
    ASSERT_NE(tmp, nullptr);
    ASSERT_NE(ext4, nullptr);

    EXPECT_STREQ(tmp->szMountPath, "/volume1");
    EXPECT_STREQ(tmp->szDevice, "tmpfs");
    EXPECT_EQ(tmp->access, FS_ACCESS_RW);
    EXPECT_EQ(tmp->fsType, FS_TYPE_EXT3);  // tmpfs is reported as ext3
    // The size option "8m" is 8 * 1048576 = 8388608 bytes, and an empty tmpfs has all of it
    // available.
    EXPECT_EQ(tmp->ullTotal, 8 * kMiB);
    EXPECT_EQ(tmp->ullAvail, 8 * kMiB);

    EXPECT_STREQ(ext4->szDevice, v2.disk.path().c_str());
    EXPECT_EQ(ext4->fsType, FS_TYPE_EXT4);
    EXPECT_EQ(ext4->access, FS_ACCESS_RW);
    const struct statfs st = StatFs("/volume2");
    EXPECT_EQ(ext4->ullTotal, static_cast<uint64_t>(st.f_bsize) * st.f_blocks);
    EXPECT_EQ(ext4->ullAvail, static_cast<uint64_t>(st.f_bsize) * st.f_bavail);
    EXPECT_LT(ext4->ullAvail, ext4->ullTotal);  // not the free blocks: the reserve is left out

    EXPECT_STREQ(ro->szMountPath, "/volume3");
    EXPECT_STREQ(ro->szDevice, v3.disk.path().c_str());
    EXPECT_EQ(ro->access, FS_ACCESS_RO);  // "ro,noatime"
    EXPECT_EQ(ro->fsType, FS_TYPE_EXT3);

    // One path.
    FS_INFO *one = reinterpret_cast<FS_INFO *>(0x1);
    // No record is not an error: the call returns 0 and overwrites the pointer with null. A found
    // record returns 1 and belongs to the caller.
    EXPECT_EQ(FSInfoGet("/volume4", &one), 0);
    EXPECT_EQ(one, nullptr);
    EXPECT_EQ(FSInfoGet("/volume2", &one), 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->fsType, FS_TYPE_EXT4);
    FSInfoFree(one);
    FSInfoFree(nullptr);
}

TEST(FSInfo, AMountPointListedTwiceIsDecidedByItsTopMount)
{
    // Both mounts stay in the table under the same name, the lower one first. Size and access must
    // both come from the later entry, 12 MiB and read-only, not a mix of the two.
    auto lower = Tmpfs("/volume5", "4m");
    auto upper = Tmpfs("/volume5", "12m", MS_RDONLY);
    auto v6 = Tmpfs("/volume6", "4m");
    TLIBSZLIST *list = List({"/volume5", "/volume6"});
    Records r;
    r.n = 2;
    ASSERT_EQ(FSInfoGetAll(list, &r.array), 2);  // two records, however often a path is mounted
    TLIBCSzListFree(list);
    ASSERT_NE(r.array[0], nullptr);
    EXPECT_EQ(r.array[0]->ullTotal, 12 * kMiB);
    EXPECT_EQ(r.array[0]->access, FS_ACCESS_RO);

    // A later entry without a code drops the record of the earlier one.
    auto proc = std::make_unique<Mount>("proc", "/volume6", "proc");
    FS_INFO *one = reinterpret_cast<FS_INFO *>(0x1);
    // The tmpfs below would have given a record, but proc now covers it and has no type code, so
    // the answer is 0 and null.
    EXPECT_EQ(FSInfoGet("/volume6", &one), 0);
    EXPECT_EQ(one, nullptr);
}

TEST(FSInfo, TableEntriesThatAreSkipped)
{
    tarvtest::MakeDirs("/volume1");
    tarvtest::MakeDirs("/volume2");
    tarvtest::MakeDirs("/volume3");
    // Gives statfs a tmpfs to find at "/volume3", while the fake table calls it hfsplus. The
    // record comes out as ext3, so the table's type name is not what decides there.
    auto real = Tmpfs("/volume3", "4m");
    // The table writes a space in a path as the octal escape \040, so the last entry must match
    // the list's "/volume gone". That directory is not created, which makes its statfs fail.
    FakeMountTable(
        "none /volume1 aufs rw,relatime 0 0\n"
        "/dev/sdq1 /volume2 ext4 ro,noatime 0 0\n"
        "/dev/sdr1 /volume3 hfsplus rw 0 0\n"
        "/dev/sds1 /volume\\040gone ext4 rw 0 0\n");
    TLIBSZLIST *list = List({"/volume1", "/volume2", "/volume3", "/volume gone"});
    Records r;
    r.n = 4;
    tarvtest::SyslogClear();
    ASSERT_EQ(FSInfoGetAll(list, &r.array), 2);
    TLIBCSzListFree(list);
    EXPECT_EQ(r.array[0], nullptr);  // aufs
    ASSERT_NE(r.array[1], nullptr);  // the table's type decides ext4
    EXPECT_EQ(r.array[1]->fsType, FS_TYPE_EXT4);
    EXPECT_EQ(r.array[1]->access, FS_ACCESS_RO);
    EXPECT_STREQ(r.array[1]->szDevice, "/dev/sdq1");
    ASSERT_NE(r.array[2], nullptr);  // else the magic number of what is really there
    EXPECT_EQ(r.array[2]->fsType, FS_TYPE_EXT3);
    EXPECT_EQ(r.array[3], nullptr);  // cannot be asked for its statistics
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to statfs /volume gone"));

    TLIBSZLIST *mounts = TLIBCSzListAlloc(512);
    ASSERT_EQ(TARVFSPathEnum(nullptr, &mounts), 0);
    // The path list is looser than the records: "/volume gone" is listed although its statistics
    // cannot be read, while the aufs entry is left out of both.
    EXPECT_EQ(Items(mounts), (Strings{"/volume2", "/volume3", "/volume gone"}));
    TLIBCSzListFree(mounts);
}

TEST(FSInfo, WithoutAMountTable)
{
    tarvtest::MakeDirs("/tmp/noproc");
    // An empty directory over "/proc" takes the mount table away, so the calls up to the umount2
    // below fail for that reason alone.
    ASSERT_EQ(mount("/tmp/noproc", "/proc", nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    tarvtest::SyslogClear();
    TLIBSZLIST *list = List({"/"});
    FS_INFO **array = reinterpret_cast<FS_INFO **>(0x1);
    EXPECT_EQ(FSInfoGetAll(list, &array), -1);
    // On failure FSInfoGetAll stores null in the array pointer, whereas FSInfoGet below leaves its
    // pointer untouched. A caller of FSInfoGet must therefore look at the return value before the
    // pointer.
    EXPECT_EQ(array, nullptr);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to open /proc/mounts, errno="));
    FS_INFO *one = reinterpret_cast<FS_INFO *>(0x1);
    EXPECT_EQ(FSInfoGet("/", &one), -1);
    EXPECT_EQ(one, reinterpret_cast<FS_INFO *>(0x1));
    EXPECT_TRUE(tarvtest::SyslogContains("FSInfoGetAll(): rgpFSInfo is NULL"));
    EXPECT_EQ(TARVFSPathEnum(nullptr, &list), -1);
    // Clears the code left by the calls above, so that FS_ERR_MOUNT_TABLE is known to come from
    // the next one.
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVFSHasMountPoint("/volume1"), -1);
    EXPECT_EQ(TLIBCErrGet(), FS_ERR_MOUNT_TABLE);
    TLIBCSzListFree(list);
    umount2("/proc", MNT_DETACH);

    // With "/proc" back in place, these failures come from the null arguments.
    EXPECT_EQ(FSInfoGetAll(nullptr, &array), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("null input found in FSInfoGetAll()"));
    EXPECT_EQ(FSInfoGet(nullptr, &one), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("bad parameter"));
}

TEST(FSPathEnum, PrefixAndAccessFilters)
{
    auto v1 = Tmpfs("/volume1");
    auto v2 = Tmpfs("/volume2", "4m", MS_RDONLY);
    auto usb = Tmpfs("/volumeUSB1/usbshare");
    // The prefix is compared as plain text, so "/volume" also takes in "/volumeUSB1/usbshare". An
    // access of 0 sets no limit and gives the same list as both bits together.
    const struct {
        const char *prefix;
        int access;
        Strings want;
    } cases[] = {
        {"/volume", 0, {"/volume1", "/volume2", "/volumeUSB1/usbshare"}},
        {"/volume", FS_ACCESS_RW, {"/volume1", "/volumeUSB1/usbshare"}},
        {"/volume", FS_ACCESS_RO, {"/volume2"}},
        {"/volume", FS_ACCESS_RW | FS_ACCESS_RO, {"/volume1", "/volume2", "/volumeUSB1/usbshare"}},
        {"/volumeUSB", 0, {"/volumeUSB1/usbshare"}},
        {"/nothing", 0, {}},
    };
    for (const auto &c : cases) {
        // The list starts with an entry of its own to show that the call appends and does not
        // clear what the caller had.
        TLIBSZLIST *list = List({"kept"});
        FS_PATH_FILTER filter{c.prefix, c.access};
        ASSERT_EQ(TARVFSPathEnum(&filter, &list), 0);
        Strings want = {"kept"};
        want.insert(want.end(), c.want.begin(), c.want.end());
        EXPECT_EQ(Items(list), want) << c.prefix << " " << c.access;
        TLIBCSzListFree(list);
    }
    TLIBSZLIST *list = List({});
    ASSERT_EQ(TARVFSPathEnum(nullptr, &list), 0);
    // Without a filter the sandbox's other mounts are listed as well as the three made here.
    EXPECT_GT(list->nItem, 3);
    EXPECT_EQ(TLIBCSzListFind(list, "/volume2") >= 0, true);
    TLIBCSzListFree(list);
    // The caller must bring an allocated list; the call does not create one.
    TLIBSZLIST *none = nullptr;
    EXPECT_EQ(TARVFSPathEnum(nullptr, &none), -1);
    EXPECT_EQ(TARVFSPathEnum(nullptr, nullptr), -1);
}

TEST(FSHasMountPoint, MountPointsAtAndBelowAPath)
{
    auto usb = Tmpfs("/volumeUSB1/usbshare");
    auto v10 = Tmpfs("/volume10");
    // Matching goes by whole path components: a mount at "/volume10" does not count for
    // "/volume1", nor "usbshare" for "usb". A directory inside a mount has no mount point at or
    // below it and gives 0. A trailing slash changes nothing.
    const struct {
        const char *path;
        int want;
    } cases[] = {
        {"/volumeUSB1", 1}, {"/volumeUSB1/", 1}, {"/volumeUSB1/usbshare", 1}, {"/volumeUSB1/usb", 0},
        {"/volumeUSB1/usbshare/dir", 0}, {"/volume1", 0}, {"/volume1/", 0}, {"/volume10", 1}, {"/volume", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TARVFSHasMountPoint(c.path), c.want) << c.path;
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVFSHasMountPoint(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(FSType, SizesAndTypesOfPaths)
{
    auto v1 = Tmpfs("/volume1", "6m");
    Volume v2("ext4", "/volume2");
    tarvtest::MakeDirs("/volume2/share");
    EXPECT_EQ(TARVFSGetFSAvailSize("/volume1"), 6 * kMiB);
    EXPECT_EQ(TARVFSGetFSAvailSize("/volume2/share"), static_cast<uint64_t>(StatFs("/volume2").f_bsize) *
                                                          StatFs("/volume2").f_bavail);
    // A failure is reported as 0 bytes, so the return value alone does not tell it from a full
    // file system.
    EXPECT_EQ(TARVFSGetFSAvailSize("/volume9/none"), 0u);
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVFSGetFSAvailSize(nullptr), 0u);
    EXPECT_TRUE(tarvtest::SyslogContains("TARVFSGetFSAvailSize("));
    EXPECT_TRUE(tarvtest::SyslogContains(")bad parameter"));

    EXPECT_EQ(TARVGetFSType("/volume1", 0), FS_TYPE_EXT3);
    EXPECT_EQ(TARVGetFSType("/volume2/share", 0), FS_TYPE_EXT3);  // ext4 is never told here
    EXPECT_EQ(TARVGetFSType("/proc/self", 0), FS_TYPE_UNKNOWN);

    // A path that does not exist: the current directory answers, when asked to.
    ASSERT_EQ(chdir("/proc"), 0);
    // The missing path lies on an ext4 volume, yet the answer is unknown, because the working
    // directory "/proc" is asked and not the parent of the path. From "/volume2/share" the same
    // fallback gives ext3, for a null path too.
    EXPECT_EQ(TARVGetFSType("/volume2/missing", 1), FS_TYPE_UNKNOWN);
    ASSERT_EQ(chdir("/volume2/share"), 0);
    EXPECT_EQ(TARVGetFSType("/volume9/missing", 1), FS_TYPE_EXT3);
    EXPECT_EQ(TARVGetFSType(nullptr, 1), FS_TYPE_EXT3);
    EXPECT_EQ(TARVGetFSType("/volume9/missing", 0), FS_TYPE_UNKNOWN);
    EXPECT_EQ(TARVGetFSType(nullptr, 0), FS_TYPE_UNKNOWN);
    // Other failures are not answered for the current directory.
    tarvtest::WriteFile("/tmp/file", "x");
    // A path below a regular file fails with ENOTDIR, not ENOENT. The working directory is still
    // on the ext4 volume, so a fallback would have shown up as ext3.
    EXPECT_EQ(TARVGetFSType("/tmp/file/below", 1), FS_TYPE_UNKNOWN);
    // Leaves the volume before it is unmounted at the end of the test; a working directory there
    // would keep the detached mount in use.
    ASSERT_EQ(chdir("/"), 0);
}

TEST(FSType, MagicNumbersNamesBitsAndMasks)
{
    // The whole 32-bit value must match: 0xFFFFEF53 is unknown although its low half is 0xEF53.
    // Since ext4 shares 0xEF53 with ext3, the magic number alone cannot tell them apart.
    const struct {
        uint32_t magic;
        int code;
    } magics[] = {
        {0x25521814, FS_TYPE_REISERFS}, {0x4D44, FS_TYPE_VFAT},      {0xEF53, FS_TYPE_EXT3},
        {0x6969, FS_TYPE_EXT3},         {0x01021994, FS_TYPE_EXT3},  {0x5346544E, FS_TYPE_NTFS},
        {0x65735546, FS_TYPE_NTFS},     {0xFF534D42, FS_TYPE_CIFS},  {0x482B, FS_TYPE_HFSPLUS},
        {0x9660, FS_TYPE_ISO9660},      {0x15013346, FS_TYPE_UDF},   {0x9FA0, FS_TYPE_UNKNOWN},
        {0x58465342, FS_TYPE_UNKNOWN},  {0xFFFFEF53, FS_TYPE_UNKNOWN}, {0, FS_TYPE_UNKNOWN},
    };
    for (const auto &m : magics)
        EXPECT_EQ(tarv::fs::TypeFromMagic(m.magic), m.code) << std::hex << m.magic;

    // The order is fixed by the numeric type codes, as the index is the expected code. For example
    // "ext4" at index 3 must give code 3 and bit 1 << 3 = 8.
    const char *names[] = {"reiserfs", "vfat", "ext3", "ext4", "ntfs", "cifs", "hfsplus", "iso9660", "udf"};
    for (int code = 0; code < 9; ++code) {
        EXPECT_EQ(TARVFSGetFSIdByName(names[code]), code) << names[code];
        EXPECT_EQ(FSTypeBitGetByName(names[code]), 1 << code) << names[code];
    }
    tarvtest::SyslogClear();
    // Names must match whole and in case. The code lookup fails with -1, as 0 is the code of
    // reiserfs, while the bit lookup fails with 0, which is no type's bit.
    for (const char *bad : {"EXT4", "ext", "ext44", "btrfs", ""}) {
        EXPECT_EQ(TARVFSGetFSIdByName(bad), -1) << bad;
        EXPECT_EQ(FSTypeBitGetByName(bad), 0) << bad;
    }
    EXPECT_TRUE(tarvtest::SyslogContains("btrfs is not valid file system name."));
    EXPECT_EQ(TARVFSGetFSIdByName(nullptr), -1);
    EXPECT_EQ(FSTypeBitGetByName(nullptr), 0);

    // A code is tested against bit 1 << code: 4 with 0x10 gives 1, and 6 with 0x3F gives 0 because
    // 0x40 is not set. Codes 7 and 8 give -1 even with their own bit in the mask, but an empty
    // mask gives 0 for code 7 as well.
    const struct {
        int code, mask, want;
    } masks[] = {
        {7, 0x80, -1}, {2, 0, 0}, {4, 0x10, 1}, {0, 0x1, 1}, {6, 0x40, 1}, {6, 0x3F, 0},
        {3, 0x4, 0},   {8, 0x100, -1}, {-1, 0xFF, -1}, {7, 0, 0},
    };
    for (const auto &m : masks)
        EXPECT_EQ(TARVFSTypeMaskTest(m.code, m.mask), m.want) << m.code << " " << m.mask;
}

}  // namespace
