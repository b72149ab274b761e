// Configuration-upgrade steps this build does not carry yet. Each one fails loudly when
// its row is selected, so that a configuration upgrade never reports work it did not do;
// a step moves out of this file into its own when it is built.
#include <syslog.h>

#include "common/log.h"
#include "updater/config_steps.h"

#define UPDT_STEP_PENDING(name)                                                                        \
    int name(void)                                                                                     \
    {                                                                                                  \
        TARV_LOG(LOG_ERR, "%s is not available in this build (not implemented)",                       \
                 #name);                                                                               \
        return -1;                                                                                     \
    }

UPDT_STEP_PENDING(UpdateRecycleBinConf)
