/*
 * Builds a linked list of the mounted volumes of the kinds a mask selects. TARVMountVolAllEnum
 * takes the internal volumes first and then hands the list head by reference to the USB and eSATA
 * passes, which put their records in front. Each pass makes one record for a disk mounted as a
 * whole and leaves a partitioned disk to VolumeMountVolExtDiskEnum. An error can end a pass early,
 * but the records gathered so far are kept. With onlyFirst set, a later pass runs only while the
 * list is still empty.
 */
#include <syslog.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <memory>
#include <new>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/fs.h"
#include "tarv/sata.h"
#include "tarv/usb.h"
#include "volume/volume_internal.h"
#include "tarv/list.h"

namespace {

// DISK_VOL_INFO counts in MiB and the list records in bytes; this converts between them.
constexpr uint64_t kMiB = 1ULL << 20;

bool IsBackupDisk(const char *name)
{
    char dev[64];
    const int n = snprintf(dev, sizeof(dev), "/dev/%s", name);
    // A name too long for the buffer counts as not being a backup disk.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(dev))
        return false;
    char sector[DISK_SECTOR_SIZE];
    FS_TYPE fsType = FS_TYPE_UNKNOWN;
    return TARVUSBBkpIsDevBkpDisk(dev, sector, &fsType) == 0;
}

TARVVOLINFOLIST *NewRecord()
{
    // Zeroed, so fields that are not filled in, such as next, start as 0. A record given up before
    // it is linked must go to free().
    auto *rec = static_cast<TARVVOLINFOLIST *>(calloc(1, sizeof(TARVVOLINFOLIST)));
    if (rec == nullptr)
        TARV_LOG(LOG_ERR, "Failed to malloc TARVVOLINFOLIST (%zd)", sizeof(TARVVOLINFOLIST));
    return rec;
}

// The record of a disk mounted as a whole, filled but for its number, kind, device path
// and writable flag; NULL when there is none (*notMounted: the disk is not mounted, else
// the pass ends). The external records of this list keep the container 0.
TARVVOLINFOLIST *WholeDiskRecord(const DISK_VOL_INFO &vol, tarv::FsInfoOwner &fs, bool *notMounted)
{
    *notMounted = false;
    if (FSInfoGet(vol.szMountPath, tarv::Addr(fs)) < 0) {
        TARV_LOG(LOG_ERR, "Failed to FSInfoGet (%s)", vol.szMountPath);
        return nullptr;
    }
    if (fs == nullptr) {
        *notMounted = true;
        return nullptr;
    }
    TARVVOLINFOLIST *rec = NewRecord();
    if (rec == nullptr)
        return nullptr;
    tarv::volume::CopyField(rec->szMountPath, vol.szMountPath);
    rec->mounted = 1;
    // With 100 MiB in all and 30 used, 70 MiB are free, stored as 73400320 bytes.
    rec->ullFree = (vol.ullTotal - vol.ullUsed) * kMiB;
    rec->ullTotal = vol.ullTotal * kMiB;
    rec->fsType = fs->fsType;
    return rec;
}

// The USB disks of "/tmp/usbtab", each listed once.
void UsbPass(int onlyFirst, TARVVOLINFOLIST *&list)
{
    int needed = 0;
    // The first call only counts the disks and reports the buffer size in needed; the second call
    // fills a buffer of that size.
    const int counted = TARVUSBDevEnum(USB_DEV_KIND_DISK, nullptr, 0, &needed);
    if (counted < 0) {
        TARV_LOG(LOG_ERR, "Failed to enum USB device.");
        return;
    }
    if (counted == 0 || needed <= 0)
        return;
    tarv::MallocPtr<char> buf(static_cast<char *>(calloc(1, static_cast<size_t>(needed))));
    if (!buf) {
        TARV_LOG(LOG_ERR, "Failed to calloc(%d).", needed);
        return;
    }
    int again = 0;
    const int copied = TARVUSBDevEnum(USB_DEV_KIND_DISK, buf.get(), needed, &again);
    if (copied < 0) {
        TARV_LOG(LOG_ERR, "Failed to enum USB device.");
        return;
    }
    // The nothrow form makes a failed allocation a null pointer, which is tested next, instead of
    // an exception. The one object is reused for each disk.
    std::unique_ptr<VOLUME_PARTS_INFO> parts(new (std::nothrow) VOLUME_PARTS_INFO);
    if (!parts) {
        TARV_LOG(LOG_ERR, "Failed to calloc(%d).", static_cast<int>(sizeof(VOLUME_PARTS_INFO)));
        return;
    }
    // Should the two calls disagree, the smaller count keeps the loop within the entries that were
    // copied.
    const int count = std::min(counted, copied);
    for (int i = 0; i < count; ++i) {
        const char *name = nullptr;
        // The buffer begins with an array of name pointers; memcpy takes out the i-th one without
        // casting the char buffer.
        memcpy(&name, buf.get() + static_cast<size_t>(i) * sizeof(char *), sizeof(name));
        USB_DEV_INFO usb{};
        if (TARVUSBDevGetInfo(name, &usb) != 0)
            continue;
        DISK_VOL_INFO vol{};
        if (TARVDiskUSBDevGetVolInfo(name, &vol) != 0) {
            TARV_LOG(LOG_ERR, "Failed to get USB volume info.");
            // This failure ends the whole pass, while a failed TARVUSBDevGetInfo above skips just
            // the one disk.
            return;
        }
        if (IsBackupDisk(name))
            continue;
        if (TARVVolumePartsInfoGetByDev(name, parts.get(), 1) != 0)
            continue;
        if (parts->nPart > 0) {
            list = VolumeMountVolExtDiskEnum(onlyFirst, list, parts.get(), name);
            // The pass ends here even when none of the partitions produced a record.
            if (onlyFirst)
                return;
            continue;
        }
        // Owned here and not in WholeDiskRecord, because fs->access is needed again for the
        // writable flag.
        tarv::FsInfoOwner fs;
        bool notMounted = false;
        TARVVOLINFOLIST *rec = WholeDiskRecord(vol, fs, &notMounted);
        if (rec == nullptr) {
            if (notMounted)
                continue;
            return;
        }
        VOLUME_NUM_INFO num{};
        if (TARVVolumeMountPathParse(vol.szMountPath, &num) != 1) {
            TARV_LOG(LOG_ERR, "Failed to check volume type: path = %s, errno=0x%X\n", vol.szMountPath,
                     TLIBCErrGet());
            // The record is not in the list yet, so nothing else would free it.
            free(rec);
            return;
        }
        rec->number = num.number;
        rec->kind = VOLUME_KIND_USB;
        tarv::volume::CopyField(rec->szDevPath, name);
        unsigned long long mib = 0;
        // Writable needs all four: readable disk info, a volume not marked corrupt, a ready disk
        // and a file system that is not read-only.
        rec->writable = !(TARVDiskUSBGetInfo(name, &mib) != 0 || vol.status == DISK_VOL_STATUS_CORRUPT ||
                          !VolumeUSBDiskIsReady(name) || fs->access == FS_ACCESS_RO);
        rec->next = list;
        list = rec;
        if (onlyFirst)
            return;
    }
}

// The disks of the eSATA ports; a backup disk or a disk that is not mounted ends it.
void EsataPass(int onlyFirst, TARVVOLINFOLIST *&list)
{
    tarv::ListOwner names(TLIBCSzListAlloc(512));
    if (names.p == nullptr || TARVExternalDiskPortEnum(DISK_PORT_ESATA, names.addr()) < 0)
        return;
    // When the ports report no disk, "hdc" is tried as the only candidate.
    if (names.p->nItem == 0 && TLIBCSzListPush(names.addr(), "hdc") < 0)
        return;
    std::unique_ptr<VOLUME_PARTS_INFO> parts(new (std::nothrow) VOLUME_PARTS_INFO);
    if (!parts)
        return;
    for (int i = 0; i < names.p->nItem; ++i) {
        const char *name = TLIBCSzListGet(names.p, i);
        DISK_VOL_INFO vol{};
        if (TARVSATAGetVolInfo(name, &vol) != 0)
            continue;
        if (IsBackupDisk(name))
            return;
        if (TARVVolumePartsInfoGetByDev(name, parts.get(), 0) != 0)
            continue;
        if (parts->nPart > 0) {
            list = VolumeMountVolExtDiskEnum(onlyFirst, list, parts.get(), name);
            if (onlyFirst)
                return;
            continue;
        }
        tarv::FsInfoOwner fs;
        bool notMounted = false;
        TARVVOLINFOLIST *rec = WholeDiskRecord(vol, fs, &notMounted);
        if (rec == nullptr)
            return;
        // The number is fixed at 0 for a whole eSATA disk, so the mount path is not parsed here as
        // it is in UsbPass.
        rec->number = 0;
        rec->kind = VOLUME_KIND_SATA;
        rec->writable = !(vol.status == DISK_VOL_STATUS_CORRUPT || vol.status == DISK_VOL_STATUS_UNUSABLE ||
                          !VolumeUSBDiskIsReady(name) || fs->access == FS_ACCESS_RO);
        rec->next = list;
        list = rec;
        if (onlyFirst)
            return;
    }
}

}  // namespace

// Reads the state noted for a disk in the VOLUME_USB_DISK_APPLYING file. A disk without an entry
// is ready, and so is one whose state is not among the four words below. A null name or a failed
// read counts as not ready, which makes the disk's volumes read-only in the list.
int VolumeUSBDiskIsReady(const char *diskName)
{
    char state[32];
    const int rc = diskName != nullptr
                       ? TLIBCFileGetKeyValue(VOLUME_USB_DISK_APPLYING, diskName, state, sizeof(state), 0)
                       : -1;
    if (rc < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to get usb disk [%s] status", "VolumeUSBDiskIsReady", __LINE__,
               diskName != nullptr ? diskName : "(null)");
        return 0;
    }
    if (rc == 0)
        return 1;
    for (const char *busy : {"fail", "fsck", "formatting", "init"})
        if (strcmp(state, busy) == 0)
            return 0;
    return 1;
}

// Puts one record per mounted partition in front of the list and returns the new head, which the
// caller must store. The list comes back unchanged for null arguments or when no partition is
// mounted. An error stops the loop, but records already added stay.
TARVVOLINFOLIST *VolumeMountVolExtDiskEnum(int onlyFirst, TARVVOLINFOLIST *list, const VOLUME_PARTS_INFO *parts,
                                           const char *diskName)
{
    if (parts == nullptr || diskName == nullptr)
        return list;
    // Asked once, because the state belongs to the disk and holds for all its partitions.
    const bool ready = VolumeUSBDiskIsReady(diskName) == 1;
    // The second bound limits the loop even if nPart is larger than VOLUME_PARTS_MAX.
    for (int i = 0; i < parts->nPart && i < VOLUME_PARTS_MAX; ++i) {
        const VOLUME_PART_INFO &entry = parts->partitions[i];
        tarv::FsInfoOwner fs;
        if (FSInfoGet(entry.info.szMountPath, tarv::Addr(fs)) < 0) {
            TARV_LOG(LOG_ERR, "Failed to FSInfoGet (%s)", entry.info.szMountPath);
            break;
        }
        // No file system information means nothing to list; with onlyFirst the search moves on to
        // the next partition.
        if (fs == nullptr)
            continue;
        TARVVOLINFOLIST *rec = NewRecord();
        if (rec == nullptr)
            break;
        VOLUME_NUM_INFO num{};
        if (TARVVolumeMountPathParse(entry.info.szMountPath, &num) != 1) {
            TARV_LOG(LOG_ERR, "Failed to check volume type: path = %s, errno=0x%X\n", entry.info.szMountPath,
                     TLIBCErrGet());
            free(rec);
            break;
        }
        rec->number = num.number;
        rec->kind = num.kind;
        tarv::volume::CopyField(rec->szMountPath, entry.info.szMountPath);
        rec->mounted = entry.mounted;
        rec->ullFree = (entry.info.ullTotal - entry.info.ullUsed) * kMiB;
        rec->ullTotal = entry.info.ullTotal * kMiB;
        rec->fsType = fs->fsType;
        tarv::volume::CopyField(rec->szDevPath, diskName);
        rec->writable = entry.mounted;
        // A mounted partition starts as writable, and any one of these conditions takes that away.
        if (entry.info.status == DISK_VOL_STATUS_CORRUPT || entry.info.status == DISK_VOL_STATUS_UNUSABLE ||
            fs->access == FS_ACCESS_RO || !ready)
            rec->writable = 0;
        // Adding at the front reverses the order: partitions 1, 2 and 3 end up as 3, 2, 1, ahead
        // of the earlier records.
        rec->next = list;
        list = rec;
        if (onlyFirst)
            break;
    }
    return list;
}

// A mask of 0 asks for the internal volumes. Null means that no record was made, whether nothing
// was mounted or a pass failed. The caller takes over the returned list.
TARVVOLINFOLIST *TARVMountVolAllEnum(int onlyFirst, int kindMask)
{
    if (kindMask == 0)
        kindMask = VOLUME_KIND_INTERNAL;
    TARVVOLINFOLIST *list = nullptr;
    if (kindMask & (VOLUME_KIND_INTERNAL | VOLUME_KIND_INTERNAL_X))
        list = TARVVolumeMountVolInfoEnum(onlyFirst);
    // With onlyFirst, one internal volume is enough and the USB disks are not examined.
    if ((kindMask & VOLUME_KIND_USB) && !(onlyFirst && list != nullptr))
        UsbPass(onlyFirst, list);
    // The device table is checked first, so a system that lists no SATA device never reaches the
    // "hdc" fallback in EsataPass.
    if ((kindMask & VOLUME_KIND_SATA) && TARVSATADevEnum() == 1 && (list == nullptr || !onlyFirst))
        EsataPass(onlyFirst, list);
    return list;
}
