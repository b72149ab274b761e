/*
 * Fills the volume record of an eSATA disk from the mount table, the eSATA shares and statfs. The
 * first mount of the disk or of one of its partitions supplies the mount path, and both the share
 * search and the sizes depend on that path. A disk that is not mounted still returns 0, so a
 * caller has to look at szMountPath to tell the two apart.
 */
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "fs/mount_table.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/sata.h"
#include "ext_mount.h"
#include "volume/share_hooks.h"
#include "tarv/list.h"

namespace {

// The share's path is the mount path or lies below it.
bool ShareOnMount(const char *sharePath, const char *mountPath)
{
    // The character after the prefix must end the name, so "/volumeSATA1" does not claim a share
    // below "/volumeSATA12".
    const size_t n = strlen(mountPath);
    return strncmp(sharePath, mountPath, n) == 0 && (sharePath[n] == '\0' || sharePath[n] == '/');
}

// The first eSATA share on the mount: 0 with its name and path, 1 when none, -1 when the
// shares cannot be listed.
int ShareOfMount(DISK_VOL_INFO *info)
{
    tarv::ListOwner names(TLIBCSzListAlloc(BUFSIZ));
    if (names.p == nullptr) {
        TARV_LOG(LOG_ERR, "TLIBCSzListAlloc(BUFSIZ) failed");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (tarv::volume::EsataShareEnum(names.addr()) < 0)
        return 1;
    int found = 1;
    for (int i = 0; i < names.p->nItem && found != 0; ++i) {
        const char *name = TLIBCSzListGet(names.p, i);
        std::string shareName, sharePath;
        if (tarv::volume::ShareNamePathGet(name, &shareName, &sharePath) < 0) {
            TARV_LOG(LOG_ERR, "TARVShareGet(%s) failed.(%X)", name, TLIBCErrGet());
            // A share that cannot be read is passed over; a later one may still lie on this mount.
            continue;
        }
        if (ShareOnMount(sharePath.c_str(), info->szMountPath)) {
            tarv::volume::CopyText(info->szShareName, shareName.c_str());
            tarv::volume::CopyText(info->szSharePath, sharePath.c_str());
            found = 0;
        }
    }
    return found;
}

}  // namespace

int TARVSATAGetVolInfo(const char *szDiskName, DISK_VOL_INFO *pInfo)
{
    using namespace tarv::volume;
    if (szDiskName == nullptr || pInfo == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The zeroed szMountPath later stands for "no mount found".
    memset(pInfo, 0, sizeof(*pInfo));
    char diskPath[64];
    const int n = snprintf(diskPath, sizeof(diskPath), "/dev/%s", szDiskName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(diskPath)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    unsigned long long mib = 0;
    char sector[DISK_SECTOR_SIZE];
    if (TARVDiskUSBGetInfo(szDiskName, &mib) != 0 || TARVReadOneSectorFromDev(szDiskName, 0, sector) != 0)
        pInfo->status = DISK_VOL_STATUS_UNUSABLE;
    CopyText(pInfo->szLabel, "External SATA Disk");

    tarv::fs::MountTable table;
    if (!table.IsOpen()) {
        TARV_LOG(LOG_ERR, "Failed to open %s. (errno = %d)", FS_MOUNT_TABLE, errno);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    while (const struct mntent *e = table.Next()) {
        int partNo = 0;
        if (!MountOfDisk(e->mnt_fsname, diskPath, &partNo))
            continue;
        // A cut mount path would name another directory.
        if (!CopyText(pInfo->szMountPath, e->mnt_dir)) {
            // CopyText leaves the cut text in the field, where it would pass for a mount once the
            // loop ends.
            pInfo->szMountPath[0] = '\0';
            continue;
        }
        CopyText(pInfo->szFsName, MountFsName(e->mnt_type));
        // Corrupt replaces an unusable status set earlier, but a failed statfs in VolumeSizesTake
        // turns it back to unusable.
        if (strstr(e->mnt_opts, "corrupt") != nullptr)
            pInfo->status = DISK_VOL_STATUS_CORRUPT;
        break;
    }
    if (pInfo->szMountPath[0] == '\0')
        return 0;
    // A result of 1, no share on this mount, leaves the share fields empty and the sizes are still
    // read.
    if (ShareOfMount(pInfo) < 0)
        return -1;
    VolumeSizesTake(pInfo->szMountPath, pInfo);
    return 0;
}
