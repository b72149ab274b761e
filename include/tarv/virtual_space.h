/* Virtual-space layers: block devices stacked on a space's own device (high availability,
 * a snapshot origin, an SSD cache), the table of layer kinds with their operations, the
 * library that walks it for one space, and the layer map "/tmp/vspace_layer.status" that
 * records each space's layer devices. */
#ifndef TARV_VIRTUAL_SPACE_H
#define TARV_VIRTUAL_SPACE_H

#include <stdio.h>

#include "tarv/hash.h"
#include "tarv/space.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Layer kinds, one bit each; the names are the keys of entry hashes and of the map. */
typedef int VSPACE_LAYER_TYPE;
#define VSPACE_LAYER_FCACHE       0x1
#define VSPACE_LAYER_SNAPSHOT_ORG 0x2
#define VSPACE_LAYER_HA           0x4
#define VSPACE_LAYER_ALL          0x7 /* no particular layer */

/* Keys of an entry hash besides the layer names. */
#define VSPACE_KEY_SPACE     "SPACE"
#define VSPACE_KEY_REFERENCE "REFERENCE"
#define VSPACE_KEY_UUID      "UUID"

/* Device texts and output buffers of the operations. */
#define VSPACE_DEV_LEN 128

/* A row without the operation. */
#define VSPACE_ERR_NO_OPERATION (-99)

typedef enum {
    VSPACE_ACTION_CREATE = 0,
    VSPACE_ACTION_DELETE = 1,
    VSPACE_ACTION_LOAD = 2,
    VSPACE_ACTION_UNLOAD = 3,
    VSPACE_ACTION_ONLINE_RESIZE = 11,
    VSPACE_ACTION_CHANGE = 12
} VSPACE_ACTION;

/* Change flags. */
#define VSPACE_CHANGE_REFERENCE 0x1
#define VSPACE_CHANGE_RAID_UUID 0x2

typedef struct _tag_VSPACE_LOAD_INPUT_ {
    const char *szUnderDev;
    SPACE_INFO *pSpace;
    void *pConf;              /* from ConfSearch; may be NULL */
} VSPACE_LOAD_INPUT;

typedef struct _tag_VSPACE_DELETE_INPUT_ {
    const char *szLayerDev;
    SPACE_INFO *pSpace;
    const char *szUnderDev;
} VSPACE_DELETE_INPUT;

typedef struct _tag_VSPACE_UNLOAD_INPUT_ {
    const char *szLayerDev;
    SPACE_INFO *pSpace;
} VSPACE_UNLOAD_INPUT;

typedef struct _tag_VSPACE_CHANGE_INPUT_ {
    int flags;                /* VSPACE_CHANGE_* */
    SPACE_INFO *pSpace;
    const char *szOldUUID;
    const char *szNewUUID;
    const char *szNewReference;
} VSPACE_CHANGE_INPUT;

typedef struct _tag_VSPACE_RESIZE_INPUT_ {
    SPACE_INFO *pSpace;
    const char *szUnderDev;
} VSPACE_RESIZE_INPUT;

typedef struct _tag_VSPACE_SUPPORT_INPUT_ {
    int spaceType;            /* SPACE_TYPE */
    void *pConf;              /* may be NULL */
    int action;               /* VSPACE_ACTION */
    int blCreating;           /* a new layer is to be made whatever the configuration */
} VSPACE_SUPPORT_INPUT;

typedef struct _tag_VSPACE_CONF_SEARCH_INPUT_ {
    SPACE_INFO *pSpace;
    void *pConfList;          /* from ConfGet */
} VSPACE_CONF_SEARCH_INPUT;

/* One layer kind. Operations return 0 or more on success; a NULL slot is an operation
 * the layer does not have. Output device buffers are VSPACE_DEV_LEN bytes. */
typedef struct _tag_VIRTUAL_SPACE_IMPLEMENT_ {
    VSPACE_LAYER_TYPE type;   /* 0 ends the table */
    const char *szName;
    int (*Create)(VSPACE_LOAD_INPUT *in, char *outDev);
    int (*Delete)(VSPACE_DELETE_INPUT *in);
    int (*Load)(VSPACE_LOAD_INPUT *in, char *outDev);
    int (*Unload)(VSPACE_UNLOAD_INPUT *in);
    int (*Change)(VSPACE_CHANGE_INPUT *in);
    int (*Resize)(VSPACE_RESIZE_INPUT *in);
    int (*StatGet)(VSPACE_UNLOAD_INPUT *in, int *alive);
    int (*Init)(int stage);
    int (*IsSupportSpace)(VSPACE_SUPPORT_INPUT *in);  /* 1 allowed, 0 not */
    int (*IsEnabled)(void);
    int (*ConfSearch)(VSPACE_CONF_SEARCH_INPUT *in, void **conf);  /* non-zero: found */
    void *(*ConfGet)(void);
    int (*ConfFree)(void *confList);
    int (*Spare)(void);
} VIRTUAL_SPACE_IMPLEMENT;

/* The layer table, rows in stacking order from the space's device up (HA, SNAPSHOT_ORG,
 * FCACHE), ended by a row of type 0. */
const VIRTUAL_SPACE_IMPLEMENT *TARVVirtualSpaceImplementTable(void);
/* For tests: the library walks this table instead (NULL: the system's own). */
void TARVVirtualSpaceImplementTableSet(const VIRTUAL_SPACE_IMPLEMENT *table);

/* Table lookups. */
const VIRTUAL_SPACE_IMPLEMENT *TARVVirtualSpaceImplementGet(int type);
const char *TARVVirtualSpaceImplementNameGet(int type);
void *TARVVirtualSpaceImplementConfGet(int type);
void *TARVVirtualSpaceImplementConfSearch(int type, VSPACE_CONF_SEARCH_INPUT *in);
void TARVVirtualSpaceImplementConfFree(int type, void *confList);
int TARVVirtualSpaceImplementIsResizable(int mask);
/* 1 when the row is to be skipped in a walk relative to the target; stage 1 the target
 * only, 2 up to and including it, 3 the rows after it (*act set on them). */
int TARVVirtualSpaceImplementStageCheck(int stage, int rowType, int targetType, int *reached, int *act);

/* Entry hashes. */
int TARVVirtualSpaceImplementLayerDevGet(TLIBSZHASH *hash, int type, char *out, int outLen);
int TARVVirtualSpaceImplementTopDevGet(TLIBSZHASH *hash, char *out, int outLen);
int VirtualSpaceInfoFill(TLIBSZHASH *hash, SPACE_INFO *space);
int VirtualSpaceLayerUnderGet(int type, TLIBSZHASH *hash, char *out, int outLen);
int TARVVirtualSpaceImplementLayerSave(const char *uuid, TLIBSZHASH *hash, SPACE_INFO *space, char *out, int outLen);

/* Walks. */
int TARVVirtualSpaceImplementLoad(int type, const char *dev, const char *uuid, SPACE_INFO *space, TLIBSZHASH *hash,
                                  char *out, int outLen);
int TARVVirtualSpaceImplementUnload(const char *uuid, SPACE_INFO *space, int type, TLIBSZHASH *hash, int mode,
                                    char *out, int outLen);
int TARVVirtualSpaceImplementCreate(int type, const char *underDev, SPACE_INFO *space, void *conf,
                                    TLIBSZHASH **hash, char *out, int outLen);
int TARVVirtualSpaceImplementDelete(int type, const char *layerDev, SPACE_INFO *space, TLIBSZHASH **hash,
                                    char *out, int outLen);
int VirtualSpaceImplementLayerUnloadByType(int type, const char *layerDev, SPACE_INFO *space, TLIBSZHASH **hash,
                                           char *out, int outLen);
int TARVVirtualSpaceImplementUnloadAll(const char *space, TLIBSZHASH **hash, char *out, int outLen, int *mask);
int TARVVirtualSpaceImplementLayerUnload(const VIRTUAL_SPACE_IMPLEMENT *row, const char *layerDev,
                                         SPACE_INFO *space, TLIBSZHASH *hash);
int TARVVirtualSpaceImplementLayerLoad(int type, SPACE_INFO *space, const char *underDev, void *conf,
                                       TLIBSZHASH **hash, char *out, int outLen);
int TARVVirtualSpaceImplementLayerLoadOrCreate(const VIRTUAL_SPACE_IMPLEMENT *row, const char *underDev,
                                               SPACE_INFO *space, void *confList, TLIBSZHASH **hash, char *out,
                                               int outLen);
int TARVVirtualSpaceImplementChange(SPACE_INFO *space, int flags, const char *newReference, const char *oldUuid,
                                    const char *newUuid, int mask);
int TARVVirtualSpaceImplementOnlineResize(SPACE_INFO *space, int mask, TLIBSZHASH *hash, char *out, int outLen);

/* The layer map. */
#define VSPACE_LAYER_FILE   "/tmp/vspace_layer.status"
#define VSPACE_LAYER_LOCK_FILE "/tmp/vspace_layer.lock"
#define VSPACE_LAYER_BACKUP "/etc/space/vspace_layer.conf"

#define VSPACE_LAYER_LOCK_SHARED    1
#define VSPACE_LAYER_LOCK_EXCLUSIVE 2

/* One pair of an entry, in the line's order. */
typedef struct _tag_VSPACE_LAYER_PAIR_ {
    int type;                 /* the layer of the key; -1 for SPACE, REFERENCE and others */
    char *szKey;
    char *szValue;
    struct _tag_VSPACE_LAYER_PAIR_ *next;
} VSPACE_LAYER_PAIR;

/* The caller's storage, zeroed. */
typedef struct _tag_VSPACE_LAYER_LOCK_ {
    FILE *fp;                 /* NULL when not held */
    void *spare;
} VSPACE_LAYER_LOCK;

/* At least one word is given; callers may pass the SPACE_INFO itself as szDevPath. */
typedef struct _tag_VSPACE_LAYER_KEY_ {
    const char *szUUID;
    const char *szDevPath;
} VSPACE_LAYER_KEY;

typedef struct _tag_VSPACE_LAYER_PATH_KEY_ {
    const char *szRefPath;    /* matched against REFERENCE */
    const char *szDevPath;    /* matched against SPACE when szRefPath is NULL */
} VSPACE_LAYER_PATH_KEY;

int TARVVirtualSpaceLayerLock(int mode, VSPACE_LAYER_LOCK *lock);
void TARVVirtualSpaceLayerUnlock(VSPACE_LAYER_LOCK *lock);
FILE *TARVVirtualSpaceLayerOpen(VSPACE_LAYER_LOCK *lock, const char *openMode);
void TARVVirtualSpaceLayerClose(FILE *file, VSPACE_LAYER_LOCK *lock);
int TARVVirtualSpaceLayerEntryParse(const char *value, TLIBSZHASH **hash, VSPACE_LAYER_PAIR **list);
void VirtualSpaceLayerEntryListFree(VSPACE_LAYER_PAIR **list);
char *TARVVirtualSpaceLayerEntryTostr(TLIBSZHASH *hash);
int TARVVirtualSpaceLayerGet(const char *path, const VSPACE_LAYER_KEY *key, TLIBSZHASH **hash,
                             VSPACE_LAYER_PAIR **list);
int TARVVirtualSpaceLayerSet(const char *uuid, TLIBSZHASH *hash);
int TARVVirtualSpaceLayerDelete(const char *uuid, int backup);
int TARVVirtualSpaceLayerConfBackup(void);
int TARVVirtualSpaceLayerInit(const SPACE_INFO *space, TLIBSZHASH **hash);
int TARVVirtualSpaceLayerPathGet(int type, const VSPACE_LAYER_PATH_KEY *key, char *out, int outLen);
int TARVVirtualSpaceLayerSpacepathGet(const char *dev, char *out, int outLen);
int TARVVirtualSpaceInfoCheck(SPACE_INFO *space);

/* Operations on the layers of one space. */

/* The event handed to a change's progress callback. */
typedef struct _tag_VSPACE_CHANGE_EVENT_ {
    int code;
    int value;
    int spare;                /* 0 */
} VSPACE_CHANGE_EVENT;

typedef void (*VSPACE_CHANGE_CALLBACK)(VSPACE_CHANGE_EVENT *event);

typedef struct _tag_VSPACE_CHANGE_REQUEST_ {
    int flags;                /* VSPACE_CHANGE_* */
    SPACE_INFO *pSpace;
    const char *szNewReference;  /* with VSPACE_CHANGE_REFERENCE */
    const char *szNewUUID;       /* with VSPACE_CHANGE_RAID_UUID */
    VSPACE_CHANGE_CALLBACK pfnCallback;  /* may be NULL */
} VSPACE_CHANGE_REQUEST;

/* One element of the configuration list: a row's type and what its ConfGet gave. The
 * list has one element per table row, in table order, then {0, NULL}. */
typedef struct _tag_VSPACE_CONF_ {
    int type;
    void *pConfList;
} VSPACE_CONF;

/* The space's UUID (a new text) and its entry hash from the map, or a fresh entry of
 * SPACE and REFERENCE when the map has none. A given *hash is emptied and reused; either
 * output may be NULL. 0 or -1. */
int TARVVirtualSpaceCommonInputGet(SPACE_INFO *space, char **uuid, TLIBSZHASH **hash);
void TARVVirtualSpaceCommonInputFree(char *uuid, TLIBSZHASH *hash);
/* 1 when the action may run with the layer type (0 or VSPACE_LAYER_ALL: no particular
 * layer), 0 when not, -1 for a NULL space; *second (when given) gets the rule's second
 * result. */
int TARVVirtualSpaceCanDo(SPACE_INFO *space, int action, int layerType, int *second);
/* Adds one layer (conf NULL: the layer's own configuration for the space); outDev gets
 * the space's top device. 0 or -1. */
int TARVVirtualSpaceCreate(SPACE_INFO *space, int layerType, void *conf, char *outDev, int outLen);
int TARVVirtualSpaceDelete(SPACE_INFO *space, int layerType, char *outDev, int outLen);
/* Removes every layer and the space's entry; outDev gets the space's own device. */
int TARVVirtualSpaceDeleteAll(SPACE_INFO *space, char *outDev, int outLen);
int TARVVirtualSpaceChangeAll(VSPACE_CHANGE_REQUEST *req);
/* 0 or more, or -1; the caller frees the list with TARVVirtualSpaceConfListFree. */
int TARVVirtualSpaceConfEnum(VSPACE_CONF **list);
void TARVVirtualSpaceConfListFree(VSPACE_CONF *list);
void VirtualSpaceLayerChangeCall(VSPACE_CHANGE_CALLBACK callback, int code, int value);
/* The VSPACE_LAYER_TYPE bits of the layers present (with a device) over a space. */
int TARVVirtualSpaceLayerNumGet(SPACE_INFO *space, int *mask);

#ifdef __cplusplus
}
#endif

#endif
