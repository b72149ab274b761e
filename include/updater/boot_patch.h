/* The updater's boot-device steps: backup, install, verification and rollback. */
#ifndef UPDATER_BOOT_PATCH_H
#define UPDATER_BOOT_PATCH_H

#include <stdint.h>

#include "tarv/boot.h"

#ifdef __cplusplus
extern "C" {
#endif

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
#define UPDT_BOOT_BACKUP_DIR "wsbyv@jifh"

/* The boot item table of the run and its count, filled from the constant template. */
extern UPDT_PATCH_INFO g_UpdtPatchInfo[UPDT_BOOT_ITEM_MAX];
extern int g_nUpdtPatchInfo;
extern const UPDT_PATCH_INFO g_UpdtPatchInfoTemplate[UPDT_BOOT_ITEM_MAX];
void UPDTBootItemTableInit(void);

int TARVBootInitPatch(void);
int TARVBootBackupPatch(void);
int TARVBootInstallPatch(int reinstall);
int TARVBootVerifyPatch(void);
int TARVBootRestorePatch(void);
int TARVFactoryUpdCheck(void);
int TARVFactoryVerifyPatch(int mask);
/* Removes the backup directory of the working volume; failures are only logged. */
void TARVBootBackupClean(void);

#ifdef __cplusplus
}
#endif

#endif
