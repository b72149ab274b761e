#include "pending.h"
#include "updater/updater.h"

int UPDTRootArchiveStage(int, const UPDT_PATCH_VERSION *)
{
    UPDT_PENDING("the root-archive staging");
    return UPDT_ERR_STAGING;
}

void UPDTSystemMigrationCopy(void) { UPDT_PENDING("the system-migration copy"); }
