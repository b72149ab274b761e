/*
 * Tells HFS+, ext3 and ext4 apart by reading the super block straight from the device, so the file
 * system need not be mounted. The path-based call resolves a volume path to its device, and the
 * device-based call narrows the raw test to the ext types.
 */
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "common/fd.h"
#include "fs/fs_internal.h"
#include "tarv/error.h"

namespace {

constexpr off_t kSuperBlockOffset = 1024;
constexpr size_t kSuperBlockSize = 256;
// Offsets count from the start of the super block, so the magic lies at device byte 1024 + 56 =
// 1080.
constexpr size_t kExtMagicOffset = 56;
constexpr size_t kExtIncompatOffset = 96;
constexpr uint32_t kExtMagic = 0xEF53;
constexpr uint32_t kExtIncompatExtents = 0x40;
// HFS+ stores its signature big-endian, but it is read here little-endian: bytes 0x48 'H', 0x2B
// '+' become 0x2B48.
constexpr uint32_t kHfsPlusSignature = 0x2B48;  // "H+"
constexpr uint32_t kHfsxSignature = 0x5848;     // "HX"

}  // namespace

uint32_t FSExtLEBytesToInt(const unsigned char *pBytes, int count)
{
    if (pBytes == nullptr || count < 1 || count > 4)
        return 0;
    uint32_t value = 0;
    // Starts at the highest byte: 53 EF gives 0xEF first, then 0xEF00 | 0x53 = 0xEF53.
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | pBytes[i];
    return value;
}

int FSTypeFromSuperBlock(const char *szDevPath)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szDevPath))
        return -1;
    tarv::UniqueFd fd(open(szDevPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    if (lseek(fd.get(), kSuperBlockOffset, SEEK_SET) != kSuperBlockOffset) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return -1;
    }
    unsigned char block[kSuperBlockSize];
    size_t got = 0;
    // A read may return fewer bytes than asked or be interrupted, so it repeats until the block is
    // full, the device ends or a real error comes.
    while (got < sizeof(block)) {
        const ssize_t r = read(fd.get(), block + got, sizeof(block) - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    if (got != sizeof(block)) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    const uint32_t signature = FSExtLEBytesToInt(block, 2);
    if (signature == kHfsPlusSignature || signature == kHfsxSignature)
        return FS_TYPE_HFSPLUS;
    // Only the extents flag separates the two, so an ext2 volume, or an ext4 one made without
    // extents, is reported as ext3.
    if (FSExtLEBytesToInt(block + kExtMagicOffset, 2) == kExtMagic)
        return (FSExtLEBytesToInt(block + kExtIncompatOffset, 4) & kExtIncompatExtents) ? FS_TYPE_EXT4 : FS_TYPE_EXT3;
    TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
    return -1;
}

int TARVFSGetExtTypeByDev(const char *szDevPath)
{
    const int type = FSTypeFromSuperBlock(szDevPath);
    // HFS+ and a failed test both come out as FS_TYPE_UNKNOWN.
    return type == FS_TYPE_EXT3 || type == FS_TYPE_EXT4 ? type : FS_TYPE_UNKNOWN;
}

int TARVFSGetExtType(const char *szFSPath)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szFSPath))
        return -1;
    char dev[64];
    if (TARVFSVolPathToDevPath(szFSPath, dev, sizeof(dev)) != 0)
        return -1;
    return TARVFSGetExtTypeByDev(dev);
}
