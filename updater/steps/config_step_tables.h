// The two configuration-upgrade step tables, each ended by a row without a step; the
// program's main and its tests hand them to TARVConfigUpdateStepRun.
#ifndef UPDATER_STEPS_CONFIG_STEP_TABLES_H
#define UPDATER_STEPS_CONFIG_STEP_TABLES_H

#include "updater/config_update.h"

extern "C" {
extern const CONFIG_UPDATE_STEP ConfigUpdateStepTable[];
extern const CONFIG_UPDATE_STEP ConfigMigrateStepTable[];
}

#endif
