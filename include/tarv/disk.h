/* Disks: the port a disk sits on, the disks of one port class, disk and partition
 * names, the disk record, and small device queries shared by the storage modules. */
#ifndef TARV_DISK_H
#define TARV_DISK_H

#include <stdint.h>

#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The class of a disk device. */
typedef int DISK_PORT_TYPE;
#define DISK_PORT_ERROR    0 /* not a disk name, or the port masks cannot be read */
#define DISK_PORT_INTERNAL 1
#define DISK_PORT_ESATA    2
#define DISK_PORT_EUNIT    3 /* behind an eSATA port, in an expansion unit */
#define DISK_PORT_USB      4
#define DISK_PORT_BOOT     5 /* "tarvboot" */
#define DISK_PORT_ISCSI    6 /* "isd" */
#define DISK_PORT_CACHE    7
#define DISK_PORT_OTHER    8 /* an "sd" name whose letter is in no port mask */

/* Where a disk is (bits). */
#define DISK_CONTAINER_INTERNAL 0x01
#define DISK_CONTAINER_EUNIT    0x02
#define DISK_CONTAINER_USB      0x04
#define DISK_CONTAINER_ESATA    0x08
#define DISK_CONTAINER_CACHE    0x20

/* The factory defaults' port masks: bit n is the disk letter 'a' + n of "sd" names. */
#define DISK_PORT_CFG_USB      "usbportcfg"
#define DISK_PORT_CFG_ESATA    "esataportcfg"
#define DISK_PORT_CFG_INTERNAL "internalportcfg"
#define DISK_PORT_CFG_CACHE    "cacheportcfg"

/* The disks behind the expansion-port hosts. */
#define DISK_EUNIT_DEVICE_LIST_KEY "tarv_device_list"

/* Stable numbers of USB and eSATA disks: device name to GUID, and number to GUID. */
#define DISK_USB_GUID_TAB   "/tmp/usbguidtab"
#define DISK_ESATA_GUID_TAB "/tmp/esataguidtab"
#define DISK_USB_NO_MAP     "/usr/tarv/etc/usbno_guid.map"
#define DISK_ESATA_NO_MAP   "/usr/tarv/etc/esatano_guid.map"

/* The internal disks whose swap partitions are in use (key of "/etc/tarvinfo.conf"). */
#define DISK_SWAP_KEY "swap_disks"

#define DISK_SECTOR_SIZE 512

/* Storage error code: a name or list not of the expected form, or no room for it. */
#define DISK_ERR_BAD_FORM 0xBE00

/* A disk's place. */
typedef struct _tag_DISK_LOCATION_ {
    int position;   /* letter number after "sd" (a = 1); in an expansion unit the 1-based
                       place in the unit's disk list (0 when the unit does not list it) */
    int container;  /* DISK_CONTAINER_* (1 for the boot device, iSCSI and other disks) */
    int unitLetter; /* expansion unit: the letter number of its eSATA port; else 0 */
    int partNo;     /* partition number, 0 for a whole disk */
} DISK_LOCATION;

/* One disk, allocated by TARVDiskInfoGet and freed by TARVDiskInfoFree. */
typedef struct _tag_DISK_INFO_ {
    DISK_LOCATION location;
    char szDevPath[128]; /* "/dev/sdc", without a partition number */
    char szModel[128];   /* empty when unknown */
    uint64_t ullSize;    /* bytes, whole 512-byte sectors */
    int temperature;     /* degrees Celsius; -1 unknown */
} DISK_INFO;

/* Port classes and enumeration. The names may carry "/dev/" and a partition number. */
DISK_PORT_TYPE TARVExternalDiskPortCheck(const char *szDevPath);
int DiskPortContainerGet(DISK_PORT_TYPE type, int *pContainer);
/* The names the expansion-port hosts list, each followed by a blank. With blCheck only
 * names whose device opens. 0 when a name was written; -1 when none was (0x0D00 for a
 * NULL buffer, 0xBE00 when the buffer cannot take the next name whole). */
int TARVExternalDiskPortEnumEunit(int blCheck, char *szBuf, int cbBuf);
int TARVExternalDiskPortEnum(DISK_PORT_TYPE type, TLIBSZLIST **ppList);
int TARVExternalDiskPortEnumSimple(DISK_PORT_TYPE type, char *szBuf, int cbBuf);

/* Disk and partition names. */
int TARVDiskPathParse(const char *szPath, DISK_LOCATION *pLocation);
int TARVDiskSysDevicePathGet(char *szDevPath, int cbDevPath);
int TARVDiskFirstDataDevicePathGet(char *szDevPath, int cbDevPath);
/* The partition number of a name (0 for a whole disk, -1 on failure); the part before
 * it goes to szDisk. */
int TARVDiskPartitionNumGet(const char *szName, char *szDisk, int cbDisk);
int TARVDiskPartitionNumRemove(const char *szPartPath, char *szDiskPath, int cbDiskPath);
int TARVDiskDevicePartitionNameGet(const char *szDisk, int partNo, char *szBuf, int cbBuf);
int TARVDiskDevicePartitionPathGet(const char *szDisk, int partNo, char *szBuf, int cbBuf);
int TARVDiskGetCnridxShift(const DISK_LOCATION *pLocation, const char *szDiskPath, int *pUnit, int *pPosition);

/* Stable numbers of USB (class 4) and eSATA (class 2) disks; *pNumber is -1 when none. */
int TARVDiskDevGetPostfixNumber(const char *szDevName, int *pNumber, DISK_PORT_TYPE type);
int TARVDiskGuidGetPostfixNumber(const char *szGuid, int *pNumber, DISK_PORT_TYPE type);

/* 1 with a new record, 0 when the device is gone, -1 on error. */
int TARVDiskInfoGet(const char *szPath, DISK_INFO **ppInfo);
void TARVDiskInfoFree(DISK_INFO *pInfo);

/* Device queries. A device is a name under "/dev/" or a path beginning "/dev/". */
int TARVReadOneSectorFromDev(const char *szDev, unsigned long long ullSector, char *pBuf);
/* Size in 512-byte sectors: 1, 0 when the device is gone (ENXIO), -1 on error. */
int TARVDiskSizeGet(const char *szDevPath, unsigned long long *pullSectors);
/* Size in MiB of "/dev/<name>". */
int TARVDiskUSBGetInfo(const char *szDevName, unsigned long long *pullMiB);
int TARVDiskIsExist(const char *szDevPath);
int TARVDiskLnxDiskGetModel(const char *szDevPath, char *szBuf, int cbBuf);

/* Swap use of internal disks: action 0 adds the disk, 1 removes it. */
#define DISK_SWAP_ADD    0
#define DISK_SWAP_REMOVE 1
int TARVDiskAssignToSwap(const char *szDiskPath, int action);
/* 1 listed, 0 not listed (or not internal), 2 no list anywhere, -1 on error. */
int TARVDiskIsAssignedToSwap(const char *szDiskPath);

/* Block copies in progress: the copy tool keeps "/tmp/tarvdd.<device name>.<pid>" with
 * one line "<bytes done>/<bytes in total>". Files of copies that are gone are removed on
 * the way. Progress in MiB: 0 with the figures, 0 with them untouched when no copy of the
 * device runs, -1 for a NULL argument or an unreadable line. */
int DiskDDProgressGet(const char *szDevice, uint64_t *pDoneMiB, uint64_t *pTotalMiB);
/* Ends the copy running on a device (SIGKILL); 0 also when none runs, -1 on failure. */
int TARVDiskDDStatusGet(const char *szDevice);

#ifdef __cplusplus
}
#endif

/* The owners of these records for C++ callers (tarv/owner.h); C sees none of this. */
#ifdef __cplusplus
#include "tarv/owner.h"
namespace tarv {
using DiskInfoOwner = Owner<DISK_INFO, TARVDiskInfoFree>;
}  /* namespace tarv */
#endif

#endif
