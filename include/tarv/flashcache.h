/* The flash-cache library "/lib/libtarvflashcache.so", a closed platform component loaded
 * at run time: the records and functions the system calls. Each symbol is looked up by
 * name (SpaceLibSymbolGet, tarv/space.h) for its call. */
#ifndef TARV_FLASHCACHE_H
#define TARV_FLASHCACHE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FLASHCACHE_LIB_PATH "/lib/libtarvflashcache.so"

/* The status query of one cache. */
#define FLASHCACHE_QUERY_STAT 6
typedef struct _tag_FLASHCACHE_QUERY_ {
    int code;              /* FLASHCACHE_QUERY_STAT */
    int reserved1;         /* 0 */
    int reserved2;         /* 0 */
    const char *szCacheDev; /* the cache device, "/dev/mapper/cachedev1" */
} FLASHCACHE_QUERY;

/* The library's status record; only its first field is relied on. */
typedef struct _tag_FLASHCACHE_STAT_ {
    char *szSSDDev;        /* the SSD device the cache lives on */
} FLASHCACHE_STAT;

/* One cache configuration of the library's list (owned and freed by the library). The
 * members follow the library's 32-bit words in order; the reserved ones are never
 * touched here. */
typedef struct _tag_FLASHCACHE_CONF_ {
    char *szUUID;            /* UUID of the SSD cache space */
    char *szSSDDev;          /* device path of the SSD cache */
    char *szRaidUUID;        /* RAID UUID of the cached space (heap) */
    char *szCachedDev;       /* device path of the cached device */
    char *szRefPath;         /* reference path of the cached space (heap) */
    int32_t state;           /* 1: the cache exists and is loaded */
    int32_t createArgs[3];   /* with state, copied unchanged into a create request */
    int32_t reserved10;
    int32_t reserved11;
    char *szDiskLocations;   /* "%u-%u" per disk joined with "," (heap) */
    int32_t reserved13;
    int32_t reserved14;
    int32_t isRaidNotCrashed; /* 1 when the cache's RAID is not crashed */
    char *szName;            /* the cache's name, "ssd_1" */
    struct _tag_FLASHCACHE_CONF_ *next;
} FLASHCACHE_CONF;

/* Each gives 0 or more on success. */
typedef int (*TARVFlashCacheStatGetFn)(const FLASHCACHE_QUERY *pQuery, FLASHCACHE_STAT **ppStat);
typedef int (*TARVFlashCacheStatFreeFn)(FLASHCACHE_STAT **ppStat);
/* The cache size that memBytes of memory supports. */
typedef int (*TARVFlashCacheCountByMemSizeFn)(uint64_t memBytes, int blockSize, int arg3, int arg4,
                                              uint64_t *pSize);
/* The cache size already in use. */
typedef int (*TARVFlashCacheCacheSizeGetFn)(int arg, uint64_t *pSize);

int TARVFlashCacheStatGet(const FLASHCACHE_QUERY *pQuery, FLASHCACHE_STAT **ppStat);
int TARVFlashCacheStatFree(FLASHCACHE_STAT **ppStat);
int TARVFlashCacheCountByMemSize(uint64_t memBytes, int blockSize, int arg3, int arg4, uint64_t *pSize);
int TARVFlashCacheCacheSizeGet(int arg, uint64_t *pSize);

#ifdef __cplusplus
}
#endif

#endif
