/* The operations of the layer table's rows: the high-availability layer "HA", the
 * snapshot-origin layer "SNAPSHOT_ORG" and the SSD-cache layer "FCACHE". Each takes the
 * input record of its slot (tarv/virtual_space.h). */
#ifndef TARV_VIRTUAL_SPACE_IMPLEMENT_H
#define TARV_VIRTUAL_SPACE_IMPLEMENT_H

#include <stdint.h>

#include "tarv/virtual_space.h"

#ifdef __cplusplus
extern "C" {
#endif

int HA_Create(VSPACE_LOAD_INPUT *in, char *outDev);
int HA_Delete(VSPACE_DELETE_INPUT *in);
int HA_Load(VSPACE_LOAD_INPUT *in, char *outDev);
int HA_UnLoad(VSPACE_UNLOAD_INPUT *in);
int HA_Resize(VSPACE_RESIZE_INPUT *in);
int HA_StatGet(VSPACE_UNLOAD_INPUT *in, int *alive);
int HA_Init(int stage);
int HA_IsSupportSpace(VSPACE_SUPPORT_INPUT *in);
int HA_IsEnabled(void);
int HA_ConfSearch(VSPACE_CONF_SEARCH_INPUT *in, void **conf);
void *HA_ConfGet(void);
int HA_ConfFree(void *confList);

int SnapshotOrg_Create(VSPACE_LOAD_INPUT *in, char *outDev);
int SnapshotOrg_Delete(VSPACE_DELETE_INPUT *in);
int SnapshotOrg_Load(VSPACE_LOAD_INPUT *in, char *outDev);
int SnapshotOrg_Unload(VSPACE_UNLOAD_INPUT *in);
int SnapshotOrg_Resize(VSPACE_RESIZE_INPUT *in);
int SnapshotOrg_StatGet(VSPACE_UNLOAD_INPUT *in, int *alive);
int SnapshotOrg_Init(int stage);
int SnapshotOrg_IsSupportSpace(VSPACE_SUPPORT_INPUT *in);
int SnapshotOrg_IsEnabled(void);
int SnapshotOrg_ConfSearch(VSPACE_CONF_SEARCH_INPUT *in, void **conf);
void *SnapshotOrg_ConfGet(void);
int SnapshotOrg_ConfFree(void *confList);

/* The FCACHE row has no Resize; FlashCache_Spare fills the spare slot. */
int FlashCache_Create(VSPACE_LOAD_INPUT *in, char *outDev);
int FlashCache_Delete(VSPACE_DELETE_INPUT *in);
int FlashCache_Load(VSPACE_LOAD_INPUT *in, char *outDev);
int FlashCache_Unload(VSPACE_UNLOAD_INPUT *in);
int FlashCache_Change(VSPACE_CHANGE_INPUT *in);
int FlashCache_StatGet(VSPACE_UNLOAD_INPUT *in, int *alive);
int FlashCache_Init(int stage);
int FlashCache_IsSupportSpace(VSPACE_SUPPORT_INPUT *in);
int FlashCache_IsEnabled(void);
int FlashCache_ConfSearch(VSPACE_CONF_SEARCH_INPUT *in, void **conf);
void *FlashCache_ConfGet(void);
int FlashCache_ConfFree(void *confList);
int FlashCache_Spare(void);
/* The largest cache in KB for the SSD device over the cached device; 0 on failure. */
uint64_t FlashCache_MaxSizeGet(const char *cacheDev, const char *cachedDev);

#ifdef __cplusplus
}
#endif

#endif
