/*
 * Fills the volume record of a USB disk. The mount table gives the mount path; the share comes
 * from the share map or, when that has no entry, is worked out from the mount path and a check for
 * a backup disk. A disk without a matching mount gets only a label and a status, and the call
 * still returns 0.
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

constexpr char kPrefix[] = "/volumeUSB";

// The text and the number after the class prefix; a mount point without one
// ("/volumeUSB/usbshare") gives the text alone.
void NameWithMountNumber(DISK_VOL_INFO *info, const char *text, int mountNo)
{
    if (mountNo >= 0)
        tarv::volume::TextNumber(info->szShareName, text, mountNo);
    else
        tarv::volume::CopyText(info->szShareName, text);
}

// The share of a volume the share map does not name, from the mount path.
void ShareFromMountPath(const char *devPath, const char *mountPath, int mountNo, DISK_VOL_INFO *info)
{
    using tarv::volume::CopyText;
    // "/volumeUSB3/usbshare" gives the name "usbshare3". The share path stays the mount path the
    // caller has already stored.
    if (const char *word = strstr(mountPath, "usbshare")) {
        NameWithMountNumber(info, word, mountNo);
        return;
    }
    if (const char *word = strstr(mountPath, "usbbackup")) {
        CopyText(info->szShareName, word);
        return;
    }
    char sector[DISK_SECTOR_SIZE];
    FS_TYPE fsType = FS_TYPE_UNKNOWN;
    // The path names neither kind of share, so the disk itself is examined.
    const bool backup = TARVUSBBkpIsDevBkpDisk(devPath, sector, &fsType) == 0;
    const char *word = backup ? "usbbackup" : "usbshare";
    if (backup)
        CopyText(info->szShareName, word);
    else
        NameWithMountNumber(info, word, mountNo);
    // The share lies one level below the mount here, so this replaces the stored mount path:
    // "/volumeUSB3" gives "/volumeUSB3/usbshare" for a disk that is not a backup disk.
    tarv::volume::JoinPath(info->szSharePath, mountPath, word);
}

}  // namespace

int TARVDiskUSBDevGetVolInfo(const char *devName, DISK_VOL_INFO *info)
{
    using namespace tarv::volume;
    if (devName == nullptr || info == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    memset(info, 0, sizeof(*info));
    char devPath[64];
    const int n = snprintf(devPath, sizeof(devPath), "/dev/%s", devName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(devPath)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    unsigned long long mib = 0;
    char sector[DISK_SECTOR_SIZE];
    // A failed probe only marks the disk; the mount table is still searched and the other fields
    // are filled.
    if (TARVDiskUSBGetInfo(devName, &mib) != 0 || TARVReadOneSectorFromDev(devPath, 0, sector) != 0)
        info->status = DISK_VOL_STATUS_UNUSABLE;

    tarv::fs::MountTable table;
    if (!table.IsOpen()) {
        syslog(LOG_ERR, "%s(%d): Failed to open %s. (errno = %d)\n", "TARVDiskUSBDevGetVolInfo", __LINE__,
               FS_MOUNT_TABLE, errno);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    while (const struct mntent *e = table.Next()) {
        int partNo = 0, mountNo = 0;
        // Only a volume's own mount point counts, and a cut path would name another one.
        if (!MountOfDisk(e->mnt_fsname, devPath, &partNo) || !MountPointNumber(e->mnt_dir, kPrefix, &mountNo) ||
            !CopyText(info->szMountPath, e->mnt_dir)) {
            // A copy that was cut has already written to the field, so it is emptied before the
            // next entry and for the case where none fits.
            info->szMountPath[0] = '\0';
            continue;
        }
        // This is the default share path, and it must be set before the two share lookups, which
        // may overwrite it.
        CopyText(info->szSharePath, e->mnt_dir);
        CopyText(info->szFsName, MountFsName(e->mnt_type));
        if (!ShareFromMap(DISK_USB_GUID_TAB, devName, 255, info->szMountPath, info))
            ShareFromMountPath(devPath, info->szMountPath, mountNo, info);
        // The disk number the mount path gives, 0 where it gives none.
        snprintf(info->szLabel, sizeof(info->szLabel), "%s%d", "USB Disk ", mountNo >= 0 ? mountNo : 0);
        // Corrupt takes the place of an earlier unusable status. The sizes come after it, so a
        // failed statfs has the last word.
        if (strstr(e->mnt_opts, "corrupt") != nullptr)
            info->status = DISK_VOL_STATUS_CORRUPT;
        VolumeSizesTake(info->szMountPath, info);
        return 0;
    }
    // No mount matched, so the number for the label is taken from the device name. Without one the
    // disk is labelled as crashed and marked unusable.
    int diskNo = -1;
    if (TARVDiskDevGetPostfixNumber(devName, &diskNo, DISK_PORT_USB) != 0 || diskNo < 0) {
        TARV_LOG(LOG_ERR, "Dev:%s cannot find PostfixNumber.\n", devName);
        CopyText(info->szLabel, "USB Crashed disk");
        info->status = DISK_VOL_STATUS_UNUSABLE;
    } else {
        snprintf(info->szLabel, sizeof(info->szLabel), "%s%d", "USB Disk ", diskNo);
    }
    return 0;
}
