/* Storage spaces: the files in which builders announce the spaces they are making. */
#ifndef TARV_SPACE_H
#define TARV_SPACE_H

#include <stdint.h>

#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The directory of the storage manager's own files. */
#define SPACE_TMP_DIR "/tmp/space"

/* "space_building_<builder pid>_<builder's number>" in SPACE_TMP_DIR: a key=value file
 * that a space builder keeps for as long as it runs. */
#define SPACE_BUILDING_FILE_PREFIX "space_building_"

/* A space being built, as its builder announces it. A singly linked list through next. */
typedef struct _tag_SPACE_BUILDING_ {
    int32_t pid;                    /* builder pid ("pid"), 0 when not given */
    int32_t number;                 /* the second number of the file name */
    int32_t spaceType;              /* "space_type" */
    int32_t deviceType;             /* "device_type" */
    int32_t step;                   /* "step" */
    int32_t buildTask;              /* "build_task" */
    char szPath[257];               /* "path": reference path, or the device for pools,
                                       unused spaces and SSD caches */
    TLIBSZLIST *pBuildingDevices;   /* "building_devices", split at "," */
    TLIBSZLIST *pDisks;             /* "disks", split at "," */
    char szPoolPath[128];           /* "pool_path" */
    int32_t raidLevel;              /* "raid_level" */
    int32_t isAddSpare;             /* "is_add_spare": the last disk becomes a hot spare */
    char szReuseSpaceId[128];       /* "reuse_space_id" */
    struct _tag_SPACE_BUILDING_ *next;
    char szTargetSpacePath[257];    /* "target_space_path" */
} SPACE_BUILDING;

/* Reads the building file of every live builder into a new list (*list must be NULL);
 * removes the files of builders that are gone. 0 or -1. */
int TARVSpaceBuildFileGet(SPACE_BUILDING **list);
SPACE_BUILDING *TARVSpaceBuildFileObjectAlloc(void);
void TARVSpaceBuildFileObjectFree(SPACE_BUILDING *list);

#ifdef __cplusplus
}
#endif

#endif
