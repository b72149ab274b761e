/* Snapshot-origin devices: a device-mapper device "vol<N>-origin" of target type
 * snapshot-origin stacked on a volume's device, so that snapshots can be taken of it, and
 * the switch that gives every volume that layer. Apart from tarv/space.h because its layer
 * functions work through the virtual-space library. */
#ifndef TARV_SPACE_SNAPSHOT_ORIGIN_H
#define TARV_SPACE_SNAPSHOT_ORIGIN_H

#include <stdint.h>

#include "tarv/space.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Exists after the boot-time cleanup of stale origin devices. */
#define SNAPSHOT_ORIGIN_INIT_MARKER "/tmp/snap-origin-module-init"
/* Key of the system configuration: "yes" or "no". */
#define SNAPSHOT_ORIGIN_ENABLE_KEY "enable_snapshot_origin"

/* "vol<N>-origin" and "/dev/mapper/vol<N>-origin" of a reference path "/volume<N>" (N > 0),
 * as new heap strings; NULL for any other path. */
char *SnapshotOriginNameGet(const char *szRefPath);
void SnapshotOriginNameFree(char *szName);
char *SnapshotOriginDevPathGet(const char *szRefPath);
void SnapshotOriginDevPathFree(char *szDevPath);
/* The device's size in 512-byte sectors; 0 when it cannot be had. */
uint64_t SnapshotOriginDevSectorsGet(const char *szDevPath);

/* The origin device over szDevPath for the volume; buf receives its path. 0 or -1. */
int TARVSpaceSnapshotOriginCreate(const char *szDevPath, const char *szRefPath, char *buf, int size);
/* Creates it unless the space's origin field names an existing device; 0 or -1. */
int TARVSpaceSnapshotOriginCreateForSpace(SPACE_INFO *space, const char *szDevPath);
/* Follows a size change of the device below (reload, suspend, resume); 0 or -1. */
int TARVSpaceSnapshotOriginUpdate(SPACE_INFO *space, const char *szDevPath);
/* Removes the volume's origin device, which szDevPath must name; 0 or -1. */
int SnapshotOriginDevRemove(const char *szRefPath, const char *szDevPath);
int TARVSpaceSnapshotOriginRemove(SPACE_INFO *space);
/* Records the origin devices present for the volumes of the list; 0 or -1. */
int TARVSpaceSnapshotOriginInfoFill(SPACE_INFO *list);
/* Removes every origin device node once per boot; 0. */
int SnapshotOriginModuleInit(void);

/* The SNAPSHOT_ORG layer of one space, and the switch for every volume. 0 or -1. */
int TARVSpaceSnapshotOriginLayerCreate(SPACE_INFO *space);
int TARVSpaceSnapshotOriginLayerDelete(SPACE_INFO *space);
int TARVSpaceSnapshotOriginEnable(void);
int TARVSpaceSnapshotOriginDisable(void);

#ifdef __cplusplus
}
#endif

#endif
