/* The updater: run state, stages of a normal update and its reports. */
#ifndef UPDATER_UPDATER_H
#define UPDATER_UPDATER_H

#include <stdint.h>

#include "updater/version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Stage letters of the progress record. */
typedef enum {
    UPDT_STAGE_ANALYZE = 'A',
    UPDT_STAGE_PATCH = 'P',
    UPDT_STAGE_CONFIG = 'C',
    UPDT_STAGE_DONE = 'R',
} UPDT_STAGE;

/* Error codes of a normal update: the exit status, negated in the final progress record. */
typedef enum {
    UPDT_ERR_NONE = 0,
    UPDT_ERR_OPEN_CWD = 1,
    UPDT_ERR_CHDIR_BACK = 2,
    UPDT_ERR_CHDIR_PATCH = 3,
    UPDT_ERR_MOUNT_ROOT = 5,
    UPDT_ERR_SYS_VERSION = 6,
    UPDT_ERR_PATCH_VERSION = 7,
    UPDT_ERR_SYS_UNIQUE = 8,
    UPDT_ERR_PATCH_UNIQUE = 9,
    UPDT_ERR_BUILD = 10,
    UPDT_ERR_MODEL = 12,
    UPDT_ERR_MAJOR = 13,
    UPDT_ERR_BACKUP = 15,
    UPDT_ERR_SPACE = 16,
    UPDT_ERR_BOOT_INIT = 19,
    UPDT_ERR_TOO_OLD = 20,
    UPDT_ERR_BOOT = 21,
    UPDT_ERR_STAGING = 26,
} UPDT_ERR;

#define UPDT_VOLUME_SIZE 32
#define UPDT_PATCH_DIR_SIZE 256
#define UPDT_VERSION_FILE_SIZE 128
#define UPDT_EVENT_SIZE 64

#define UPDT_DEFAULT_VOLUME "/volume1"
#define UPDT_PROGRESS_FILE "/tmp/update.progress"
#define UPDT_MESSAGE_FILE "/tmp/update.message"
#define UPDT_LOG_FILE "/var/log/tarvupdate.log"
#define UPDT_LOG_MAX_SIZE 10000
#define UPDT_PATCH_DIR_NAME "upd@te"
#define UPDT_INSTALLER_PROBE "/initrd"

/* One boot item: the patch's file of that name replaces the boot partition's. */
typedef struct _tag_UPDT_PATCH_INFO_ {
    const char *szItemName;
    const char *szFileName;
    uint32_t flashStart;    /* flash-memory path only */
    uint32_t dataSize;      /* allocated bytes of the file (low 32 bits) */
    uint32_t partitionSize; /* flash-memory path only */
    int32_t balance;        /* flash-memory path only */
    int32_t blockDelta;     /* flash-memory path only */
    int32_t present;        /* the patch directory holds the file */
    int32_t required;       /* the patch must hold the file */
} UPDT_PATCH_INFO;

#define UPDT_BOOT_ITEM_MAX 8

/* A row of the flash path's partition-to-device table (flash_patch.h). */
struct _tag_UPDT_MTD_DEVICE_;

/* The state of one run: set up by main (or by a flash model's caller) and handed to the
 * stages and the flash path, which read and fill it. */
typedef struct _tag_UPDT_RUN_ {
    char szVolume[UPDT_VOLUME_SIZE];      /* working volume */
    char szPatchDir[UPDT_PATCH_DIR_SIZE]; /* absolute directory of the patch */
    int32_t blGroupUpdate;                /* -g */
    int32_t blNetworkInstall;             /* running inside the installer */
    /* The boot item table (one item per flash partition on the flash path). */
    UPDT_PATCH_INFO patchInfo[UPDT_BOOT_ITEM_MAX];
    int32_t nPatchInfo;
    /* Flash path: erase size in bytes (set by the two item-table fillers), the bytes
     * copied or compared so far against the total of the run, and the partition-to-device
     * table (not owned; NULL when none is set). */
    uint32_t eraseBlockSize;
    uint64_t copyProgressCount;
    uint64_t copyProgressTotal;
    const struct _tag_UPDT_MTD_DEVICE_ *mtdDevices;
} UPDT_RUN;

/* A fresh record: working volume "/volume1", everything else empty. */
void UPDTRunInit(UPDT_RUN *run);

/* The program's entry: options, start-up, dispatch; returns the exit status. */
int UPDTMain(int argc, char **argv);

/* The normal update's run order and final report; returns the exit status. The patch
 * directory is found from argv0 and kept in run. */
int UPDTNormalUpdate(UPDT_RUN *run, const char *argv0, int reinstall, int decompress);

/* Progress record, message file and update log. */
int UPDTFileWriteLocked(const char *path, const char *text, int retry);
int UPDTProgressSet(char stage, int value);
int UPDTMessageSet(const char *key, const char *value);
void UPDTLogTrim(void);
void UPDTLogWrite(const char *text);
/* Sets the user-facing "extramsg" of the message file, keeping its other keys. */
void UPDTExtraMessageSet(const char *text);

/* Replaces the lines of manifest dst that contain pattern by the first such line of src. */
int UPDTCksumLineReplace(const char *src, const char *dst, const char *pattern);

/* Stages of a normal update: they find the patch in the run's patch directory, and the
 * programs they start on names in it run there. */
int TARVRedBootUpdCheckAndApply(UPDT_RUN *run);
int UPDTAnalyzePatch(UPDT_RUN *run, int networkInstall, UPDT_PATCH_VERSION *patch);
int UPDTBiosUpgrade(UPDT_RUN *run);
/* Root-archive staging: 0, or UPDT_ERR_STAGING. */
int UPDTRootArchiveStage(UPDT_RUN *run, int decompress, const UPDT_PATCH_VERSION *patch);
/* System-migration copy of the boot images; never fails the run. */
void UPDTSystemMigrationCopy(UPDT_RUN *run);
/* Disk-check mode (-d): returns the process status. */
int UPDTDiskCheck(const char *patchPath, int networkInstall);

/* Space checks and the mount of a disk's system partition at "/tmpRoot". */
#define UPDT_ROOT_MOUNT "/tmpRoot"
int CheckPackageSize(const UPDT_PATCH_VERSION *patch);
int UPDTSysPartHasRoom(int64_t extractKB);
int UPDTSysPartIsResizeable(uint64_t part1Sectors);
int UPDTMountRoot(const char *device, const char *mountPath);
int UPDTUmount(const char *mountPath);

#ifdef __cplusplus
}
#endif

#endif
