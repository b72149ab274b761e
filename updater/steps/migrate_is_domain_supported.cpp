#include "tarv/conf.h"
#include "updater/config_steps.h"

int MigrateIsDomainSupported(void) { return TLIBCConfDefaultIsYes("supportdomain"); }
