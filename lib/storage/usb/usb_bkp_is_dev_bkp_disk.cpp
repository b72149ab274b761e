/*
 * Decides whether a disk is a backup disk by its partition table and its marker. The first
 * partition must have an accepted type and the expected start before the file system is
 * determined, and the marker check gives the final answer. The caller's buffer receives the marker
 * sector, not the partition table.
 */
#include <syslog.h>

#include <cstdint>
#include <cstdio>

#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/usb.h"

namespace {

constexpr unsigned char kTypeNtfs = 0x07;
constexpr unsigned char kTypeFat32 = 0x0B;
constexpr unsigned char kTypeLinux = 0x83;
// The partition table of a DOS boot sector starts at byte 446, and its first entry describes
// partition 1.
constexpr int kFirstEntry = 446;

// The file system of a Linux partition: reiserfs, ext3 or ext4, else the factory default
// when it is one of them.
int LinuxPartitionFs(const char *szDevPath)
{
    char part[128];
    if (TARVDiskDevicePartitionPathGet(szDevPath, 1, part, sizeof(part)) != 0)
        return FS_TYPE_UNKNOWN;
    if (TARVFSReiserfsMagicCheck(part) == 1)
        return FS_TYPE_REISERFS;
    const int ext = TARVFSGetExtType(part);
    if (ext != -1)
        return ext;
    char name[16];
    // A missing key and an empty value both fall back to reiserfs.
    if (TLIBCFileGetKeyValue("/etc.defaults/tarvinfo.conf", "defaultfs", name, sizeof(name), 0) <= 0)
        snprintf(name, sizeof(name), "%s", "reiserfs");
    const int code = TARVFSGetFSIdByName(name);
    return code == FS_TYPE_REISERFS || code == FS_TYPE_EXT3 || code == FS_TYPE_EXT4 ? code : FS_TYPE_UNKNOWN;
}

}  // namespace

int TARVUSBBkpIsDevBkpDisk(const char *szDevPath, char *pBuf, FS_TYPE *pFsType)
{
    if (szDevPath == nullptr || pBuf == nullptr || pFsType == nullptr)
        return -1;
    unsigned char sector[DISK_SECTOR_SIZE];
    if (TARVReadOneSectorFromDev(szDevPath, 0, reinterpret_cast<char *>(sector)) != 0) {
        TARV_LOG(LOG_ERR, "TARVReadOneSectorFromDev failed. szDevPath=[%s], errno=[0x%04X]", szDevPath,
                 TLIBCErrGet());
        return -1;
    }
    if (sector[510] != 0x55 || sector[511] != 0xAA) {
        TARV_LOG(LOG_DEBUG, "No DOS signature.");
        return -1;
    }
    const unsigned char *entry = sector + kFirstEntry;
    const unsigned char type = entry[4];
    if (type != kTypeNtfs && type != kTypeFat32 && type != kTypeLinux) {
        TARV_LOG(LOG_DEBUG, "partition type is neither NTFS, FAT nor Linux.");
        return -1;
    }
    // The start sector is stored little-endian: bytes 00 08 00 00 give 2048. Widening each byte
    // first keeps the shift by 24 out of the sign bit of int.
    const uint32_t start = uint32_t{entry[8]} | uint32_t{entry[9]} << 8 | uint32_t{entry[10]} << 16 |
                           uint32_t{entry[11]} << 24;
    if (start != USB_BKP_PART_START)
        return -1;
    // The type is stored before the marker is checked, so *pFsType may have changed even when the
    // result is -1.
    if (type == kTypeFat32)
        *pFsType = FS_TYPE_VFAT;
    else if (type == kTypeNtfs)
        *pFsType = FS_TYPE_NTFS;
    else
        *pFsType = LinuxPartitionFs(szDevPath);
    return TARVUSBBkpDiskMarkCheck(szDevPath, pBuf);
}
