// Hands back unchanged what TLIBCConfDefaultIsYes answers for the key "supportdomain".
#define TARV_SOURCE_NAME "updater_lib"

#include "tarv/conf.h"
#include "updater/config_steps.h"

int MigrateIsDomainSupported(void) { return TLIBCConfDefaultIsYes("supportdomain"); }
