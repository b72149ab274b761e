/*
 * Refuses configuration upgrades and command execution, and supplies step tables holding only
 * their end row. A caller that checks TARVConfigUpdateInfoGet stops before walking either table.
 */
#include "pending.h"
#include "updater/config_update.h"

const CONFIG_UPDATE_STEP ConfigUpdateStepTable[] = {{0, nullptr, 5}};
const CONFIG_UPDATE_STEP ConfigMigrateStepTable[] = {{0, nullptr, 5}};

int TARVConfigUpdateInfoGet(const char *, const char *, CONFIG_UPDATE_INFO *)
{
    UPDT_PENDING("the configuration upgrade");
    return -1;
}

int TARVConfigUpdateStepRun(unsigned int, int, const CONFIG_UPDATE_STEP *) { return -1; }

int UPDTExecute(const char *)
{
    UPDT_PENDING("the command runner");
    return -1;
}
