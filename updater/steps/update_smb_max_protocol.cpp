// Hands the step to MigrateCheckSmbMaxProtocol and returns its result unchanged.
#define TARV_SOURCE_NAME "updater_lib"

#include "updater/config_steps.h"

int UpdateSmbMaxProtocol(void) { return MigrateCheckSmbMaxProtocol(); }
