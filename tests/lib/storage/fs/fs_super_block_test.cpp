/*
 * Checks how a file system type is read from a super block and how a path is led back to the
 * device of its volume. Real file systems on loop devices show what mkfs leaves on disk, while
 * hand-built images set single bytes that no mkfs would. Failures are told apart by the last
 * error, which outlives the call that set it, so it is read straight after the call under test and
 * cleared first where an older value could pass for a new one. The tests attach loop devices and
 * mount volumes, which takes root's rights.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "fs/fs_internal.h"
#include "fs_fixture.h"
#include "tarv/error.h"

using namespace fstest;

namespace {

// A 2 KiB image whose block at byte 1024 holds the given bytes at the given offsets.
std::string Block(std::initializer_list<std::pair<size_t, std::string>> fields, size_t size = 2048)
{
    // Offsets count from byte 1024, so a field at 56 lands at byte 1080. A field must end within
    // the image: replace() near the end would lengthen the string, and past the end it throws.
    std::string img(size, '\0');
    for (const auto &[offset, bytes] : fields)
        img.replace(1024 + offset, bytes.size(), bytes);
    return img;
}

// Overwrites bytes in place, without O_TRUNC, so the rest of the device keeps what earlier calls
// wrote. A failed ASSERT leaves this helper but not the test that called it.
void Put(const std::string &dev, uint64_t offset, const std::string &bytes)
{
    int fd = open(dev.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
    fsync(fd);
    close(fd);
}

TEST(FSSuperBlock, RealFileSystemsOnLoopDevices)
{
    const struct {
        const char *mkfs;
        int want;
    } cases[] = {{"ext2", FS_TYPE_EXT3}, {"ext3", FS_TYPE_EXT3}, {"ext4", FS_TYPE_EXT4}, {"vfat", FS_TYPE_UNKNOWN}};
    // A new disk for each type keeps the signature of one mkfs from being found after the next.
    for (const auto &c : cases) {
        tarvtest::LoopDevice disk(32 * kMiB);
        if (std::string(c.mkfs) == "vfat")  // its mkfs has no quiet option
            ASSERT_EQ(tarvtest::Run({"/sbin/mkfs.vfat", disk.path()}).status, 0);
        else
            disk.Format(c.mkfs);
        EXPECT_EQ(TARVFSGetExtTypeByDev(disk.path().c_str()), c.want) << c.mkfs;
        EXPECT_EQ(FSTypeFromSuperBlock(disk.path().c_str()), c.want) << c.mkfs;
    }
    // Clears the error left by the loop, so that the code read below must come from the blank
    // disk.
    TLIBCErrSet(0, nullptr, 0);
    tarvtest::LoopDevice blank(4 * kMiB);
    EXPECT_EQ(FSTypeFromSuperBlock(blank.path().c_str()), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_SUPPORTED);

    // Of a mounted volume, through its device.
    Volume v2("ext4", "/volume2");
    Volume v3("ext3", "/volume3");
    tarvtest::MakeDirs("/volume2/share/dir");
    EXPECT_EQ(TARVFSGetExtType("/volume2"), FS_TYPE_EXT4);
    EXPECT_EQ(TARVFSGetExtType("/volume2/share/dir"), FS_TYPE_EXT4);
    EXPECT_EQ(TARVFSGetExtType("/volume3"), FS_TYPE_EXT3);
    // A device path is accepted as well as a path on a mounted volume.
    EXPECT_EQ(TARVFSGetExtType(v2.disk.path().c_str()), FS_TYPE_EXT4);
    auto tmp = Tmpfs("/volume4");
    EXPECT_EQ(TARVFSGetExtType("/volume4"), -1);  // "tmpfs" is no device
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVFSGetExtType(nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != szFSPath)=[0]"));
}

TEST(FSSuperBlock, FixtureBlocks)
{
    // type is the answer of FSTypeFromSuperBlock and ext that of TARVFSGetExtTypeByDev, which
    // differ for HFS. The magic bytes 53 EF at 56 read as little-endian 0xEF53. At 96, 42 02 00 00
    // reads as 0x242 with the extents bit 0x40 set, while 00 40 00 00 reads as 0x4000 with it
    // clear. The explicit length 4 keeps the zero bytes, at which a plain literal would end.
    const struct {
        const char *what;
        std::string image;
        int type, ext;
    } cases[] = {
        {"HFS+", Block({{0, "H+"}}), FS_TYPE_HFSPLUS, -1},
        {"HFSX", Block({{0, "HX"}}), FS_TYPE_HFSPLUS, -1},
        {"ext without extents", Block({{56, "\x53\xEF"}, {96, std::string("\x02\x00\x00\x00", 4)}}), FS_TYPE_EXT3,
         FS_TYPE_EXT3},
        {"ext with extents", Block({{56, "\x53\xEF"}, {96, std::string("\x42\x02\x00\x00", 4)}}), FS_TYPE_EXT4,
         FS_TYPE_EXT4},
        {"extents bit in a higher byte only", Block({{56, "\x53\xEF"}, {96, std::string("\x00\x40\x00\x00", 4)}}),
         FS_TYPE_EXT3, FS_TYPE_EXT3},
        {"magic bytes the wrong way round", Block({{56, "\xEF\x53"}}), -1, -1},
    };
    for (const auto &c : cases) {
        tarvtest::WriteFile("/tmp/block", c.image);
        EXPECT_EQ(FSTypeFromSuperBlock("/tmp/block"), c.type) << c.what;
        EXPECT_EQ(TARVFSGetExtTypeByDev("/tmp/block"), c.ext) << c.what;
    }

    // Of 1100 bytes only 76 lie past byte 1024, so the block is cut short and the error is a
    // failed read, not an unknown type.
    tarvtest::WriteFile("/tmp/short", std::string(1100, '\0'));
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(FSTypeFromSuperBlock("/tmp/short"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_READ);
    EXPECT_EQ(FSTypeFromSuperBlock("/tmp/missing"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    tarvtest::SyslogClear();
    EXPECT_EQ(FSTypeFromSuperBlock(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != szDevPath)=[0]"));

    const unsigned char bytes[] = {0x78, 0x56, 0x34, 0x12};
    // The lowest byte comes first: two bytes give 0x78 + (0x56 << 8) = 0x5678. A count of 5 does
    // not fit the result and gives 0.
    EXPECT_EQ(FSExtLEBytesToInt(bytes, 4), 0x12345678u);
    EXPECT_EQ(FSExtLEBytesToInt(bytes, 2), 0x5678u);
    EXPECT_EQ(FSExtLEBytesToInt(bytes, 1), 0x78u);
    EXPECT_EQ(FSExtLEBytesToInt(bytes, 5), 0u);
}

TEST(FSSuperBlock, SystemReiserfsMagic)
{
    tarvtest::LoopDevice disk(1 * kMiB, "/dev/sdq3");
    EXPECT_EQ(TARVFSReiserfsMagicCheck("/dev/sdq3"), 0);
    Put("/dev/sdq3", 65536 + 52, "ReIsEr2Fs");  // the stock variant
    EXPECT_EQ(TARVFSReiserfsMagicCheck("/dev/sdq3"), 0);
    // The length of 10 takes in the terminating zero after the nine characters.
    Put("/dev/sdq3", 65536 + 52, std::string("TaRvRs2Fs\0", 10));
    EXPECT_EQ(TARVFSReiserfsMagicCheck("/dev/sdq3"), 1);
    EXPECT_EQ(TARVFSReiserfsMagicCheck("sdq3"), 1);
    // Eight characters and then a zero at 52 + 8 leave the magic one letter short, which must not
    // match.
    Put("/dev/sdq3", 65536 + 52, "TaRvRs2F");
    Put("/dev/sdq3", 65536 + 60, std::string("\0", 1));
    EXPECT_EQ(TARVFSReiserfsMagicCheck("/dev/sdq3"), 0);

    tarvtest::LoopDevice small(64 * 1024, "/dev/sdq4");  // ends before the super block
    EXPECT_EQ(TARVFSReiserfsMagicCheck("/dev/sdq4"), 0);
    EXPECT_EQ(TARVFSReiserfsMagicCheck("/dev/nosuch"), 0);
    EXPECT_EQ(TARVFSReiserfsMagicCheck(nullptr), 0);
}

TEST(FSVolPathToDevPath, TheLongestWholeMountPointWins)
{
    // "/volume1" is a string prefix of "/volume10", so a match that ignores the end of a path
    // component would name the wrong device.
    Volume v1("ext2", "/volume1", 0, 8 * kMiB);
    Volume v10("ext2", "/volume10", 0, 8 * kMiB);
    auto usb = Tmpfs("/volumeUSB1/usbshare");
    auto other = Tmpfs("/mnt/data");
    tarvtest::MakeDirs("/volume1/share");
    tarvtest::MakeDirs("/volume10/share");
    tarvtest::MakeDirs("/volumeUSB1/usbshare/photos");
    ASSERT_EQ(symlink("/volume10/share", "/volume1/share/link"), 0);

    const struct {
        const char *path;
        std::string want;
    } cases[] = {
        {"/volume1", v1.disk.path()},
        {"/volume1/share", v1.disk.path()},
        {"/volume10/share", v10.disk.path()},
        {"/volume10", v10.disk.path()},
        {"/volume1/share/../../volume10/share", v10.disk.path()},
        {"/volume1/share/link", v10.disk.path()},  // where the link leads
        {"/volumeUSB1/usbshare/photos", "tmpfs"},
        {"/dev/sdb1", "/dev/sdb1"},
    };
    for (const auto &c : cases) {
        // The "?" shows up in the comparison if a call returns 0 without filling the buffer.
        char dev[64] = "?";
        ASSERT_EQ(TARVFSVolPathToDevPath(c.path, dev, sizeof(dev)), 0) << c.path;
        EXPECT_EQ(std::string(dev), c.want) << c.path;
    }

    char dev[64];
    EXPECT_EQ(TARVFSVolPathToDevPath("/mnt/data", dev, sizeof(dev)), -1);  // not a volume
    EXPECT_EQ(TARVFSVolPathToDevPath("/etc", dev, sizeof(dev)), -1);
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVFSVolPathToDevPath("/volume1/missing", dev, sizeof(dev)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_EXEC);
    // Five bytes hold four characters and the terminator.
    EXPECT_EQ(TARVFSVolPathToDevPath("/volume1", dev, 5), -1);  // "/dev/loopN" does not fit
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    EXPECT_EQ(TARVFSVolPathToDevPath("/volume1", dev, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVFSVolPathToDevPath(nullptr, dev, sizeof(dev)), -1);

    // A volume mounted over another is answered by the top mount.
    Volume top("ext2", "/volume1", 0, 8 * kMiB);
    ASSERT_EQ(TARVFSVolPathToDevPath("/volume1", dev, sizeof(dev)), 0);
    EXPECT_EQ(std::string(dev), top.disk.path());
}

}  // namespace
