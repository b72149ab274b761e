/* Process-wide error record of the system library and the plain log files. */
#ifndef TARV_ERROR_H
#define TARV_ERROR_H

#include <syslog.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _tag_TLIBERRINFO_ {
    int code;          /* 0xNN00, 0 before the first failure */
    const char *file;  /* base name of the detecting source file */
    int line;
} TLIBERRINFO;

#define TLIB_ERR_BUF_TOO_SMALL    0x0100
#define TLIB_ERR_OUT_OF_MEMORY    0x0200
#define TLIB_ERR_PERMISSION       0x0300
#define TLIB_ERR_LOCK             0x0400
#define TLIB_ERR_UNLOCK           0x0500
#define TLIB_ERR_NO_SUCH_FILE     0x0700
#define TLIB_ERR_OPEN             0x0900
#define TLIB_ERR_READ             0x0A00
#define TLIB_ERR_WRITE            0x0B00
#define TLIB_ERR_LOCK_DIR         0x0C00
#define TLIB_ERR_BAD_PARAMETER    0x0D00
#define TLIB_ERR_NOT_FOUND        0x2000
#define TLIB_ERR_SECTION_NOT_FOUND 0x2200
#define TLIB_ERR_STAT             0x2700
#define TLIB_ERR_RENAME           0x2800
#define TLIB_ERR_NO_SPACE         0x2900
#define TLIB_ERR_EXEC             0x2A00
#define TLIB_ERR_TIMEOUT          0x2E00
#define TLIB_ERR_FORMAT           0x3100
#define TLIB_ERR_BAD_FORMAT       0x4000
#define TLIB_ERR_IO               0x6C00
#define TLIB_ERR_SYSTEM           0x8000
#define TLIB_ERR_FAIL             0x8100
#define TLIB_ERR_READ_ONLY        0x8400
#define TLIB_ERR_FORK             0x9700
#define TLIB_ERR_NOT_DIR          0xA000
#define TLIB_ERR_INTERRUPTED      0xA700
#define TLIB_ERR_DB_FORMAT        0xB100
#define TLIB_ERR_DB_READ          0xB200
#define TLIB_ERR_DB_WRITE         0xB300
#define TLIB_ERR_DB_DELETE        0xB400
#define TLIB_ERR_DB_END           0xB500
#define TLIB_ERR_RANGE            0xBF00
#define TLIB_ERR_NOT_SUPPORTED    0xD900

/* Storage management. */
#define TLIB_ERR_NOT_RUNNING      0x0600 /* not present or not running (array, volume, layer-map line) */
#define TLIB_ERR_NOT_A_DIR        0x0800 /* the last path component exists and is not a directory */
#define TLIB_ERR_KEY_EXISTS       0x2100 /* a pool-metadata key exists already */
#define TLIB_ERR_MKDIR            0x3C00 /* a directory cannot be created */
#define TLIB_ERR_NO_MEMBER        0x6100 /* an array without members */
#define TLIB_ERR_MOUNT_TABLE      0x6A00 /* the mount table cannot be listed */
#define TLIB_ERR_NO_DEV_PREFIX    0x9A00 /* a sysfs member directory without "dev-" */
#define TLIB_ERR_INNER_NOT_DIR    0xA100 /* an inner path component is not a directory */
#define TLIB_ERR_NO_LAYER_IMPL    0xBC00 /* no layer implementation for a layer type */
#define TLIB_ERR_BAD_PATH_FORM    0xBE00 /* a path not of the expected form */
#define TLIB_ERR_LAYER_EXISTS     0xC000 /* the layer already exists */
#define TLIB_ERR_LAYER_DISABLED   0xD100 /* the layer feature is not enabled */
#define TLIB_ERR_DISK_IN_SPACE    0xDA00 /* a disk already belongs to a storage space */
#define TLIB_ERR_NAME_TOO_LONG    0xC300 /* a path or name too long for its buffer or limit */

/* Expansion units. */
#define TLIB_ERR_NO_OPERATION     0x2D00 /* the unit's model has no such operation */

/* Network. */
#define TLIB_ERR_BAD_ADDRESS      0x1000 /* a malformed or invalid address or netmask text */
#define TLIB_ERR_COPY             0x3B00 /* a file could not be copied */

/* Services and network settings. */
#define TLIB_ERR_SERVICE_ENUM     0x9900 /* the firewall services could not be listed */

/* Shared folders. */
#define TLIB_ERR_SHARE_NAME       0x1200 /* a share name breaks the share-name rule */
#define TLIB_ERR_SHARE_EXISTS     0x1300 /* a share of that name exists */
#define TLIB_ERR_SHARE_NOT_FOUND  0x1400 /* no such share */
#define TLIB_ERR_REMOVE           0x3900 /* removing a file or folder failed */
#define TLIB_ERR_SHARE_PATH       0x9A00 /* a share path does not begin with "/" */
#define TLIB_ERR_SHARE_FTYPE      0xB600 /* an everyone-access value with none of the bits 1, 2, 4 */
#define TLIB_ERR_VOLUME_PATH      0xBE00 /* a path cannot be turned into a volume root path */
/* User accounts, local and of a Windows domain. */
#define TLIB_ERR_USER_NOT_FOUND   0x1D00 /* no such user */
/* Windows-domain membership. */
#define TLIB_ERR_OTHER_DOMAIN     0x0F00 /* a domain other than the one joined */
#define TLIB_ERR_ADDRESS_TOO_LONG 0x1100 /* an address longer than its field */

/* Service definitions. */
#define TLIB_ERR_SOURCE_INVALID   0x0600 /* a copy's source is neither a folder nor a regular file */

/* File and media index, service links. */
#define TLIB_ERR_FINDEX_UNSUPPORTED 0xD100 /* the file index is not supported */
#define TLIB_ERR_FINDEX_OFF         0xD200 /* the share does not have the file index on */
#define TLIB_ERR_NO_VOLUME_ROOT     0x8300 /* a share path lies on no volume root */
#define TLIB_ERR_NOT_A_LINK         0xE200 /* a service link path that is not a symbolic link */

/* Space tasks. */
#define TLIB_ERR_DISK_IN_USE        TLIB_ERR_DISK_IN_SPACE /* a new disk belongs to a storage space */

/* File and folder copies. */
#define TLIB_ERR_COPY_NAME_TAKEN  0x0800 /* the renamed target exists too */
#define TLIB_ERR_QUOTA            0x2400 /* the target's quota is used up */
#define TLIB_ERR_IS_DIR           0xA200 /* a folder stands at the target file's name */
#define TLIB_ERR_TARGET_EXISTS    0xA300 /* the target exists and may not be replaced */
#define TLIB_ERR_FAT_TOO_LARGE    0xA400 /* a file of 4 GiB or more for a FAT target */
#define TLIB_ERR_CANCELLED        0xA600 /* the copy was cancelled */

/* Share data moves. */
#define TLIB_ERR_MOVE_INTO_PLACE    0x3A00 /* staged data could not be renamed into place */

/* Share delete. */
#define TLIB_ERR_SHARE_MOUNTED      0x2C00 /* a mount at or below a share folder stays in the way */

/* Share encryption. */
#define TLIB_ERR_ENC_KEY_MISMATCH   0xA800 /* the key output cannot be read or the pass phrase does not match */
#define TLIB_ERR_ENC_KEY_MISSING    0xA900 /* the key file is missing where the key must be read */

/* Service volume change. */
#define TLIB_ERR_VOLUME_TOO_SMALL   0x2500 /* the data does not fit into the target volume's free space */
#define TLIB_ERR_NO_SERVICE_VOLUME  TLIB_ERR_NO_VOLUME_ROOT /* no volume may hold a service's data */

void TLIBCErrSet(int code, const char *file, int line);
void TLIBCErrSetCode(int code);
int TLIBCErrGet(void);
const char *TLIBCErrGetFile(void);
int TLIBCErrGetLine(void);

void TLIBCErrorLogReset(const char *path);
int TLIBCErrorLogSet(const char *path, const char *text);

/* The source that a file's log lines and error records name: the file's base name, or the
 * name its module has on the appliance when the file defines TARV_SOURCE_NAME (a string
 * literal) before its first include. Such a file is compiled alone, outside the unity
 * batches (cmake/Unity.cmake), so no other file takes its name. */
#ifndef TARV_SOURCE_NAME
#define TARV_SOURCE_NAME __FILE_NAME__
#define TARV_SOURCE_NAME_IS_FILE_NAME 1
#endif

/* Records a failure at the calling line, with the source name of its file. */
#define TLIBC_ERR_SET(code) TLIBCErrSet((code), TARV_SOURCE_NAME, __LINE__)

/* The "[0x%04X %s:%d]" suffix callers append when they report a library failure. */
#define TLIBC_ERR_FMT "[0x%04X %s:%d]"
#define TLIBC_ERR_ARGS TLIBCErrGet(), TLIBCErrGetFile(), TLIBCErrGetLine()

/* Argument check: logs "Invaild Argument" with the failed condition and sets 0x0D00. */
#define TLIBC_CHECK_ARG(cond)                                                           \
    (!(cond) ? (syslog(LOG_ERR, "%s:%d Invaild Argument (%s)=[%d]\n", TARV_SOURCE_NAME, \
                       __LINE__, #cond, 0),                                             \
                TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER), 0)                               \
             : 1)

#ifdef __cplusplus
}
#endif

#endif
