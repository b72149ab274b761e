/* SSD-cache spaces: the space behind an attached cache. Apart from tarv/space.h because
 * its request begins with the layer map's path key. */
#ifndef TARV_SPACE_SSD_CACHE_H
#define TARV_SPACE_SSD_CACHE_H

#include "tarv/space.h"
#include "tarv/virtual_space.h"

#ifdef __cplusplus
extern "C" {
#endif

/* At least one path is given. */
typedef struct _tag_SSD_CACHE_INFO_REQ_ {
    VSPACE_LAYER_PATH_KEY key;   /* the cached space: reference path, else device path */
    const char *szSSDDevPath;    /* the SSD device, used when the key names no space */
} SSD_CACHE_INFO_REQ;

/* The SSD-cache spaces on the device of the cache (*list must be NULL); 0, or -1 when
 * there is none or on failure. */
int TARVSpaceSSDCacheInfoGet(const SSD_CACHE_INFO_REQ *req, SPACE_INFO **list);

#ifdef __cplusplus
}
#endif

#endif
