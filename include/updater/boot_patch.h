/* The updater's boot-device steps: backup, install, verification and rollback. */
#ifndef UPDATER_BOOT_PATCH_H
#define UPDATER_BOOT_PATCH_H

#include <stdint.h>

#include "tarv/boot.h"
#include "updater/updater.h"

#ifdef __cplusplus
extern "C" {
#endif

#define UPDT_BOOT_BACKUP_DIR "wsbyv@jifh"

/* Fills the run's boot item table (UPDT_PATCH_INFO, updater.h) from the constant
 * template of 8 items. */
void UPDTBootItemTableInit(UPDT_RUN *run);

/* The boot stage works on the run's item table, patch directory and working volume. */
int TARVBootInitPatch(UPDT_RUN *run);
int TARVBootBackupPatch(UPDT_RUN *run);
int TARVBootInstallPatch(UPDT_RUN *run, int reinstall);
int TARVBootVerifyPatch(void);
int TARVBootRestorePatch(UPDT_RUN *run);
int TARVFactoryUpdCheck(void);
int TARVFactoryVerifyPatch(int mask);
/* Removes the backup directory of the working volume; failures are only logged. */
void TARVBootBackupClean(UPDT_RUN *run);

#ifdef __cplusplus
}
#endif

#endif
