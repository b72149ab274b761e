#include "updater/config_steps.h"

int UpdateSmbMaxProtocol(void) { return MigrateCheckSmbMaxProtocol(); }
