/* The updater's boot-device steps: backup, install, verification and rollback. */
#ifndef UPDATER_BOOT_PATCH_H
#define UPDATER_BOOT_PATCH_H

#include "tarv/boot.h"

#ifdef __cplusplus
extern "C" {
#endif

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
