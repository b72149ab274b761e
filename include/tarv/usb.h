/* USB devices as the hot-plug handling records them: the device table, the kernel's USB
 * device list, the USB name list, the built-in card reader and the USB-backup disk. */
#ifndef TARV_USB_H
#define TARV_USB_H

#include <stdint.h>

#include "tarv/fs.h"
#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Device kinds: the selection bits of TARVUSBDevEnum and the kind of USB_DEV_INFO. */
#define USB_DEV_KIND_OTHER   1
#define USB_DEV_KIND_DISK    2  /* "sd..." or "usb..." */
#define USB_DEV_KIND_PRINTER 4  /* "lp..." */
#define USB_DEV_KIND_IP      8  /* "ip..." */
#define USB_DEV_KIND_ESATA   16 /* selection only: the names of "/tmp/satatab" */

/* Written by the hot-plug handling: "<name>=.../<bus>/<device>" lines, and eSATA lines
 * whose first token is the device name. */
#define USB_DEV_TAB  "/tmp/usbtab"
#define SATA_DEV_TAB "/tmp/satatab"
#define USB_KERNEL_DEV_LIST "/proc/bus/usb/devices"
#define USB_NAME_LIST "/usr/tarv/etc.defaults/usb.map"
#define USB_CARDREADER_FILE "/tmp/cardreader"

/* The USB-backup disk: partition 1 of type 0x07, 0x0B or 0x83 starting at sector 16065,
 * and the marker (with its NUL) at the start of sector 16064. */
#define USB_BKP_MARKER "U6S5B4B3K2P1M0G"
#define USB_BKP_MARKER_SECTOR 16064
#define USB_BKP_PART_START 16065

typedef struct _tag_USB_DEV_INFO_ {
    int kind;      /* USB_DEV_KIND_* */
    int busNo;
    int level;
    int devNo;
    int speed;     /* Mbit/s, the integer part */
    int devClass;  /* of the first interface */
    int subClass;
    int port;
    int vendorId;
    int productId;
    int nIfs;
    char szDriver[128];
    char szManufacturer[128];
    char szProduct[128];
    char szSerial[128];
    char szIdentity[128]; /* "vvvv:pppp:serial"; empty unless all three are known and fit */
} USB_DEV_INFO;

/* The selected device names. With pBuf NULL and cbBuf 0 it only counts; *pcbNeeded gets
 * the bytes a buffer needs: per name its length + 1 and one pointer (sizeof(char *) of
 * this build). With a buffer, it starts with the array of pointers and the names are
 * packed from its end downward. The number of names, or -1 (0x0D00, 0x0100 too small,
 * 0x0A00 read error). A table that does not exist gives 0. When bit 16 is set only
 * "/tmp/satatab" is read. */
int TARVUSBDevEnum(int kindMask, void *pBuf, int cbBuf, int *pcbNeeded);
int TARVUSBDevGetInfo(const char *szDevName, USB_DEV_INFO *pInfo);
int TARVUSBIGetNumByName(const char *szDevName, int *pBusNo, int *pDevNo);
/* The kernel-list parser behind TARVUSBDevGetInfo, for the device of bus and number. */
int USBDevInfoParse(const char *szDevName, USB_DEV_INFO *pInfo, int busNo, int devNo);
/* 0 when the vendor is listed (its name written, and the product's when listed); -1
 * otherwise. The root hubs' vendor 0x1D6B gives 0 and leaves both buffers. */
int TARVUSBDevLookup(unsigned long vendorId, char *szManufacturer, int cbManufacturer, unsigned long productId,
                     char *szProduct, int cbProduct);
/* The item after the first item equal to the key; NULL when absent or last. */
const char *USBTokenValueGet(TLIBSZLIST *pList, const char *szKey);
/* 1 when the disk is the built-in card reader, else 0. */
int TARVUSBIsCardreader(const char *szDiskName);
/* 0 for a USB-backup disk, else -1. pBuf holds 512 bytes; *pFsType gets the file-system
 * code of partition 1 whenever the layout is right, also when the marker is not. */
int TARVUSBBkpIsDevBkpDisk(const char *szDevPath, char *pBuf, FS_TYPE *pFsType);
/* Reads sector 16064 into pBuf (512 bytes): 0 when it begins with the marker, else -1. */
int TARVUSBBkpDiskMarkCheck(const char *szDevPath, char *pBuf);

#ifdef __cplusplus
}
#endif

#endif
