/*
 * Logs that the system-migration copy is unavailable and copies nothing.
 */
#include "pending.h"
#include "updater/updater.h"

void UPDTSystemMigrationCopy(void) { UPDT_PENDING("the system-migration copy"); }
