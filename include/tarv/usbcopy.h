/* The destination shares of the front copy button: USB copy (type 1, "usbcopyfolder") and
 * SD-card copy (type 2, "sdcopyfolder") in "/etc/tarvinfo.conf", and the copy button's
 * light, which the system-control daemon ("/var/run/gvrd.pid") shows on signals. */
#ifndef TARV_USBCOPY_H
#define TARV_USBCOPY_H

#ifdef __cplusplus
extern "C" {
#endif

/* The share record of tarv/share.h. */
struct _tag_TARVSHARE_;

#define TARV_USBCOPY_TYPE_USB 1
#define TARV_USBCOPY_TYPE_SD  2

/* The default destination of both types. */
#define TARV_USBCOPY_FOLDER_DEFAULT "public"
/* Names the device and mount path of a pending copy ("usbcopydev"/"usbcopypath",
 * "sdcopydev"/"sdcopypath"); read only as a regular file of root's. */
#define TARV_USBCOPY_APPLYING_FILE "/tmp/usbdiskapplying"
#define TARV_USBCOPY_GVRD_PID_FILE "/var/run/gvrd.pid"

/* Signals of USBCopyLedNotify. */
#define TARV_USBCOPY_LED_FITS     10 /* SIGUSR1: the pending copy fits */
#define TARV_USBCOPY_LED_NOT_FITS 12 /* SIGUSR2: it does not, or no destination is set */

/* Sets the destination to the share (NULL: none) and tells the light whether the pending
 * copy fits. 0, or -1 (0x0D00 a type other than 1 and 2, the lock, the write). */
int USBCopySetDestFolder(int type, const struct _tag_TARVSHARE_ *pShare);
/* The destination into buf; an absent key, or one naming a share that no longer exists,
 * is first set to "public" (or to none when that share does not exist either). 0, or -1
 * (any other failure to read the share leaves the key as it is). */
int USBCopyGetDestFolder(int type, char *buf, int cbBuf);
/* The destination key's value: its length + 1 (1 for a key set to the empty value), 0 when
 * absent, -1 (0x0D00 for a type other than 1 and 2). */
int USBCopyDestFolderKeyGet(int type, char *buf, int cbBuf);
/* Follows the deletion of szDeleted: 1 when it was the destination szDest (which becomes
 * none when it was "public", else "public"), 0 when not, -1. */
int USBCopyResetShareFolder(int type, const char *szDest, const char *szDeleted);
/* The destination becomes "public" when that share exists, else none. 0, or -1. */
int USBCopySetUsbCopyFolderToDefault(int type);
/* 1 with "public" in buf when that share exists, 0 when it does not, -1. */
int CheckUsbDefaultFolderExist(int type, char *buf, int cbBuf);
/* Sends signal 10 or 12 to the system-control daemon on models with a copy button
 * ("sdcopy" or "usbcopy" yes in the defaults). 0, or -1 (any other signal, no daemon). */
int USBCopyLedNotify(int signal);

#ifdef __cplusplus
}
#endif

#endif
