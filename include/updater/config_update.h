/* The configuration-upgrade runner, its events and step tables. */
#ifndef UPDATER_CONFIG_UPDATE_H
#define UPDATER_CONFIG_UPDATE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Ties each configuration-upgrade step to a build number and a phase. TARVConfigUpdateInfoGet
   takes a CONFIG_UPDATE_INFO to fill, whose build and phase have their counterparts in the
   arguments of TARVConfigUpdateStepRun, next to the step table. */
typedef enum {
    CONFIG_UPDATE_PHASE_BEFORE_NETWORK_START = 1,
    CONFIG_UPDATE_PHASE_BEFORE_SPACE_ASSEMBLE = 2,
    CONFIG_UPDATE_PHASE_BEFORE_GVRD_START = 3,
    CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START = 4,
    CONFIG_UPDATE_PHASE_ALL = 5,
} CONFIG_UPDATE_PHASE;

typedef struct _tag_CONFIG_UPDATE_STEP_ {
    uint32_t build;
    int (*step)(void);
    int32_t phase;
} CONFIG_UPDATE_STEP;

typedef struct _tag_CONFIG_UPDATE_INFO_ {
    /* Signed, while CONFIG_UPDATE_STEP and TARVConfigUpdateStepRun use an unsigned build: -1 would
       become 4294967295 there. */
    int32_t build;
    int32_t smallfixnumber;
    int32_t phase;
} CONFIG_UPDATE_INFO;

int TARVConfigUpdateInfoGet(const char *versionFile, const char *event, CONFIG_UPDATE_INFO *info);
int TARVConfigUpdateStepRun(unsigned int build, int phase, const CONFIG_UPDATE_STEP *table);
int UPDTExecute(const char *command);

#ifdef __cplusplus
}
#endif

#endif
