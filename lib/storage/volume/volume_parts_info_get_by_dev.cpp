/*
 * Describes an external USB or SATA disk and its mounted partitions. The disk's facts are gathered
 * first into one Disk value, then the mount table is walked and each mount that belongs to the
 * disk fills the next slot of parts, with its share name, label and sizes. A disk with no such
 * mount is probed for being a backup disk instead. An unusable disk shows in the status field and
 * not in the return value.
 */
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "fs/mount_table.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/usb.h"
#include "tarv/volume.h"
#include "volume/ext_mount.h"

namespace {

using tarv::volume::CopyText;

// The names of the file-system codes 0 to 4.
const char *const kFsNames[] = {"reiserfs", "vfat", "ext3", "ext4", "ntfs"};

// The words of a port class.
struct ClassWords {
    const char *guidTable;
    const char *shareWord;
    const char *backupWord;
    const char *prefix;
    int guidMax;
};
constexpr ClassWords kUsb{DISK_USB_GUID_TAB, "usbshare", "usbbackup", "/volumeUSB", 1023};
constexpr ClassWords kEsata{DISK_ESATA_GUID_TAB, "satashare", "satabackup", "/volumeSATA", 1023};

// Holds what the naming helpers need, gathered once per call. devName is borrowed from the caller,
// so a Disk must not outlive that call.
struct Disk {
    const char *devName;
    char devPath[64];
    bool usb;
    bool cardReader;
    const ClassWords *words;
    const char *labelText; // "SD Card ", "USB Disk ", "External SATA Disk"
    int labelNo;           // the number the label shows
};

// A share name built from the share or backup word found in the mount path: the path from
// the word on, and for a USB disk the disk number when the word ends the path.
void NameFromWord(const Disk &d, const char *word, const char *wordEnd, int diskNo, DISK_VOL_INFO *info)
{
    // "/volumeUSB2/usbshare" ends with the word, so disk number 2 is added.
    // "/volumeUSB2/usbshare1-2" goes on after it and gives "usbshare1-2" unchanged.
    if (d.usb && *wordEnd == '\0')
        tarv::volume::TextNumber(info->szShareName, word, diskNo);
    else
        CopyText(info->szShareName, word);
}

// Tries the sources of a name in turn, and the first that answers wins: the share map, the share
// word in the mount path, the backup word there, a probe of the device, and last the plain share
// word. The entry's mount path and partition number must be set before the call.
void NameTheShare(const Disk &d, VOLUME_PARTS_INFO *parts, VOLUME_PART_INFO *entry, int mountNo)
{
    DISK_VOL_INFO *info = &entry->info;
    const char *mountPath = info->szMountPath;
    if (tarv::volume::ShareFromMap(d.words->guidTable, d.devName, d.words->guidMax, mountPath, info))
        return;
    // The mount point itself serves as the share path, and only the last two sources replace it
    // with a directory below it.
    CopyText(info->szSharePath, mountPath);
    const int diskNo = parts->diskNo;
    if (const char *word = strstr(mountPath, d.words->shareWord)) {
        // Card readers get a name of their own with a fixed 1: partition 2 gives "sdshare1-2", and
        // a partition number of 0 or -1 gives the word and 1 alone.
        if (!d.cardReader)
            NameFromWord(d, word, word + strlen(d.words->shareWord), diskNo, info);
        else if (entry->partNo > 0)
            snprintf(info->szShareName, sizeof(info->szShareName), "%s%d-%d", "sdshare", 1, entry->partNo);
        else
            tarv::volume::TextNumber(info->szShareName, "sdshare", 1);
        return;
    }
    if (const char *word = strstr(mountPath, d.words->backupWord)) {
        NameFromWord(d, word, word + strlen(d.words->backupWord), diskNo, info);
        return;
    }
    // Filled by the probe and not read afterwards; only the return value counts here.
    char sector[DISK_SECTOR_SIZE];
    FS_TYPE fsType = FS_TYPE_UNKNOWN;
    if (TARVUSBBkpIsDevBkpDisk(d.devPath, sector, &fsType) == 0) {
        CopyText(info->szShareName, d.words->backupWord);
        tarv::volume::JoinPath(info->szSharePath, mountPath, d.words->backupWord);
        // The flag belongs to the whole disk, so one backup partition marks all of it.
        parts->blBackup = 1;
        return;
    }
    // The share word and the number after the class prefix; a mount point without one
    // ("/volumeSATA/...") gives the word alone.
    if (mountNo >= 0)
        tarv::volume::TextNumber(info->szShareName, d.words->shareWord, mountNo);
    else
        CopyText(info->szShareName, d.words->shareWord);
    tarv::volume::JoinPath(info->szSharePath, mountPath, d.words->shareWord);
}

}  // namespace

// Returns 0 once parts is filled, even for an unusable disk. It returns -1 for null arguments, a
// device name that doesn't fit, or a mount table that can't be opened.
int TARVVolumePartsInfoGetByDev(const char *devName, VOLUME_PARTS_INFO *parts, int isUSB)
{
    using namespace tarv::volume;
    if (devName == nullptr || parts == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    Disk d{};
    d.devName = devName;
    d.usb = isUSB != 0;
    d.cardReader = TARVUSBIsCardreader(devName) > 0;
    d.words = d.usb ? &kUsb : &kEsata;
    const int n = snprintf(d.devPath, sizeof(d.devPath), "/dev/%s", devName);
    // snprintf returns the length it wanted, so 64 or more means a cut path that could name a
    // different device. "/dev/" and the NUL leave room for 58 characters.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(d.devPath)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    memset(parts, 0, sizeof(*parts));
    // Zero is a valid disk number, so the cleared struct needs -1 to say that none is known.
    parts->diskNo = -1;

    unsigned long long mib = 0;
    char sector[DISK_SECTOR_SIZE];
    // The USB query runs only for USB disks, and when it fails the sector read is skipped.
    if ((d.usb && TARVDiskUSBGetInfo(devName, &mib) != 0) || TARVReadOneSectorFromDev(d.devPath, 0, sector) != 0)
        parts->status = DISK_VOL_STATUS_UNUSABLE;

    int number = -1;
    d.labelText = d.usb ? (d.cardReader ? "SD Card " : "USB Disk ") : "External SATA Disk";
    if (TARVDiskDevGetPostfixNumber(devName, &number, d.usb ? DISK_PORT_USB : DISK_PORT_ESATA) != 0 || number < 0) {
        TARV_LOG(LOG_ERR, "Dev:%s cannot find PostfixNumber.", devName);
        CopyText(parts->szLabel, d.labelText);
        parts->status = DISK_VOL_STATUS_UNUSABLE;
    } else {
        parts->diskNo = number;
        snprintf(parts->szLabel, sizeof(parts->szLabel), "%s%d", d.labelText, d.cardReader ? 1 : number);
    }
    d.labelNo = d.cardReader ? 1 : parts->diskNo;

    tarv::fs::MountTable table;
    if (!table.IsOpen()) {
        TARV_LOG(LOG_ERR, "Failed to open %s. (errno = %d)", FS_MOUNT_TABLE, errno);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    while (const struct mntent *e = table.Next()) {
        // Mounts beyond the array's capacity are ignored without an error.
        if (parts->nPart >= VOLUME_PARTS_MAX)
            break;
        VOLUME_PART_INFO *entry = &parts->partitions[parts->nPart];
        int partNo = 0, mountNo = 0;
        if (!MountOfDisk(e->mnt_fsname, d.devPath, &partNo) || !MountPointNumber(e->mnt_dir, d.words->prefix, &mountNo))
            continue;
        // A slot is used again when a mount is skipped below, so leftovers must go before each
        // fill.
        memset(entry, 0, sizeof(*entry));
        if (!CopyText(entry->info.szMountPath, e->mnt_dir)) {
            // A mount path that doesn't fit must not stay half copied in a slot that isn't
            // counted.
            entry->info.szMountPath[0] = '\0';
            continue;
        }
        entry->partNo = partNo;
        CopyText(entry->info.szFsName, MountFsName(e->mnt_type));
        NameTheShare(d, parts, entry, mountNo);
        // This points into parts itself, so a byte copy of the struct would still refer to the
        // original's names.
        parts->pszShareName[parts->nPart] = entry->info.szShareName;
        // Partition number -1 drops the partition part, giving "USB Disk 1" where partition 2
        // gives "USB Disk 1 Partition 2".
        if (partNo == -1)
            snprintf(entry->info.szLabel, sizeof(entry->info.szLabel), "%s%d", d.labelText, d.labelNo);
        else
            snprintf(entry->info.szLabel, sizeof(entry->info.szLabel), "%s%d Partition %d", d.labelText, d.labelNo,
                     partNo);
        VolumeSizesTake(entry->info.szMountPath, &entry->info);
        // Set after the sizes are taken, so this status stands whatever that call stored.
        if (strstr(e->mnt_opts, "corrupt") != nullptr)
            entry->info.status = DISK_VOL_STATUS_CORRUPT;
        entry->mounted = 1;
        ++parts->nPart;
    }

    if (parts->nPart == 0) {
        parts->status = DISK_VOL_STATUS_NORMAL;
        FS_TYPE fsType = FS_TYPE_UNKNOWN;
        if (TARVUSBBkpIsDevBkpDisk(d.devPath, sector, &fsType) == 0) {
            parts->blBackup = 1;
            // The table has names for these codes only; with another code szFsName stays empty.
            if (fsType >= FS_TYPE_REISERFS && fsType <= FS_TYPE_NTFS)
                CopyText(parts->szFsName, kFsNames[fsType]);
        }
    }
    // A failed query is logged and leaves the size at 0. Otherwise the sector count is divided by
    // 2048 with the remainder dropped, so 2097152 sectors are stored as 1024.
    unsigned long long sectors = 0;
    if (TARVDiskSizeGet(d.devPath, &sectors) != 1)
        TARV_LOG(LOG_ERR, "failed to get disk '%s' size", d.devPath);
    else
        parts->ullDiskSize = sectors / 2048;
    parts->ullUsed = 0;
    return 0;
}
