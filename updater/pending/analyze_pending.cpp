/*
 * Refuses the patch analysis and the disk check: each logs that it is unavailable and returns an
 * error.
 */
#include "pending.h"
#include "updater/updater.h"

int UPDTAnalyzePatch(int, UPDT_PATCH_VERSION *)
{
    UPDT_PENDING("the patch analysis");
    return UPDT_ERR_PATCH_VERSION;
}

int UPDTDiskCheck(const char *, int)
{
    UPDT_PENDING("the disk check");
    return -1;
}
