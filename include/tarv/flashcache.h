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

/* The library's status record; only these words are relied on. */
typedef struct _tag_FLASHCACHE_STAT_ {
    char *szSSDDev;        /* the SSD device the cache lives on (the cache's name or device) */
    int32_t reserved2;
    int32_t blDestroy;     /* 1: clear the fast-remove setting and destroy it on deletion */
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

/* The searches of TARVFlashCacheConfSearch and TARVFlashCacheConfigDelete. */
#define FLASHCACHE_SEARCH_REF_PATH  5
#define FLASHCACHE_SEARCH_RAID_UUID 2
typedef struct _tag_FLASHCACHE_SEARCH_REF_ {
    int code;                /* FLASHCACHE_SEARCH_REF_PATH */
    int reserved1;
    int reserved2;
    const char *reserved3;   /* NULL */
    const char *szRefPath;   /* reference path of the cached space */
} FLASHCACHE_SEARCH_REF;
typedef struct _tag_FLASHCACHE_SEARCH_UUID_ {
    int code;                /* FLASHCACHE_SEARCH_RAID_UUID */
    int reserved1;
    int reserved2;
    const char *szRaidUUID;  /* RAID UUID of the cached space */
    const char *reserved4;   /* NULL */
} FLASHCACHE_SEARCH_UUID;

/* A new cache. */
typedef struct _tag_FLASHCACHE_CREATE_REQ_ {
    const char *szSSDDev;    /* device path of the SSD cache */
    const char *szCachedDev; /* the device to cache (the device under the layer) */
    int32_t reserved3;       /* 0 */
    uint64_t ullMaxSizeKB;   /* largest cache size */
    int32_t createArgs[4];   /* words 6 to 9 of the configuration */
} FLASHCACHE_CREATE_REQ;

/* Fast-remove setting of TARVFlashCacheDoSysctls. */
#define FLASHCACHE_SYSCTL_FAST_REMOVE 4

/* Each gives 0 or more on success. */
typedef int (*TARVFlashCacheStatGetFn)(const FLASHCACHE_QUERY *pQuery, FLASHCACHE_STAT **ppStat);
typedef int (*TARVFlashCacheStatFreeFn)(FLASHCACHE_STAT **ppStat);
/* The cache size that memBytes of memory supports. */
typedef int (*TARVFlashCacheCountByMemSizeFn)(uint64_t memBytes, int blockSize, int arg3, int arg4,
                                              uint64_t *pSize);
/* The cache size already in use. */
typedef int (*TARVFlashCacheCacheSizeGetFn)(int arg, uint64_t *pSize);

/* The configuration list (the first argument is NULL); exactly 1 from the search when
 * the space has one, stored through the last argument. */
typedef int (*TARVFlashCacheConfigGetFn)(const void *pReserved, FLASHCACHE_CONF **ppList);
typedef int (*TARVFlashCacheConfSearchFn)(const FLASHCACHE_SEARCH_REF *pSearch, FLASHCACHE_CONF *pList,
                                          FLASHCACHE_CONF **ppFound);
typedef int (*TARVFlashCacheConfigFreeFn)(FLASHCACHE_CONF *pConf);
typedef int (*TARVFlashCacheConfigSetFn)(FLASHCACHE_CONF *pConf);
/* pSearch: a FLASHCACHE_SEARCH_REF or a FLASHCACHE_SEARCH_UUID. */
typedef int (*TARVFlashCacheConfigDeleteFn)(const void *pSearch);
typedef int (*TARVFlashCacheCreateFn)(const FLASHCACHE_CREATE_REQ *pReq, char *szOutDev, int cbOutDev);
typedef int (*TARVFlashCacheLoadFn)(const char *szSSDDev, const char *szCachedDev, char *szOutDev, int cbOutDev);
typedef int (*TARVFlashCacheUnloadFn)(const char *szCacheDev);
typedef int (*TARVFlashCacheDestroyFn)(const char *szCache);
typedef int (*TARVFlashCacheDoSysctlsFn)(int setting, int value, const char *szCache, const char *szCachedDev);

int TARVFlashCacheConfigGet(const void *pReserved, FLASHCACHE_CONF **ppList);
int TARVFlashCacheConfSearch(const FLASHCACHE_SEARCH_REF *pSearch, FLASHCACHE_CONF *pList, FLASHCACHE_CONF **ppFound);
int TARVFlashCacheConfigFree(FLASHCACHE_CONF *pConf);
int TARVFlashCacheConfigSet(FLASHCACHE_CONF *pConf);
int TARVFlashCacheConfigDelete(const void *pSearch);
int TARVFlashCacheCreate(const FLASHCACHE_CREATE_REQ *pReq, char *szOutDev, int cbOutDev);
int TARVFlashCacheLoad(const char *szSSDDev, const char *szCachedDev, char *szOutDev, int cbOutDev);
int TARVFlashCacheUnload(const char *szCacheDev);
int TARVFlashCacheDestroy(const char *szCache);
int TARVFlashCacheDoSysctls(int setting, int value, const char *szCache, const char *szCachedDev);
int TARVFlashCacheStatGet(const FLASHCACHE_QUERY *pQuery, FLASHCACHE_STAT **ppStat);
int TARVFlashCacheStatFree(FLASHCACHE_STAT **ppStat);
int TARVFlashCacheCountByMemSize(uint64_t memBytes, int blockSize, int arg3, int arg4, uint64_t *pSize);
int TARVFlashCacheCacheSizeGet(int arg, uint64_t *pSize);

#ifdef __cplusplus
}
#endif

#endif
