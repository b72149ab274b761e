/*
 * Answers the boot patch calls without doing any work. The patch operations return -1, while
 * TARVFactoryUpdCheck returns 0 and the backup clean does nothing.
 */
#include "pending.h"
#include "updater/boot_patch.h"

int TARVBootInitPatch(void)
{
    UPDT_PENDING("the boot item table");
    return -1;
}

int TARVBootBackupPatch(void) { return -1; }
int TARVBootInstallPatch(int) { return -1; }
int TARVBootVerifyPatch(void) { return -1; }
int TARVBootRestorePatch(void) { return -1; }
int TARVFactoryUpdCheck(void) { return 0; }
int TARVFactoryVerifyPatch(int) { return -1; }
void TARVBootBackupClean(void) {}
