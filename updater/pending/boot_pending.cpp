#include "pending.h"
#include "tarv/boot.h"
#include "updater/boot_patch.h"

int TARVBootUnlock(void)
{
    UPDT_PENDING("the boot-partition mount");
    return -1;
}

int TARVBootLock(void) { return 0; }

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
int TARVFactoryUnlock(void) { return -1; }
int TARVFactoryLock(void) { return 0; }
int TARVFactoryVerifyPatch(int) { return -1; }
void TARVBootBackupClean(void) {}
