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
