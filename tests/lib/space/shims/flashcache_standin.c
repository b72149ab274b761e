/* Stand-in for the platform's closed flash-cache library, placed at its path by the
 * tests. It answers as the environment says (FC_STANDIN_SUPPORTED and FC_STANDIN_IN_USE
 * in bytes, FC_STANDIN_SSD the SSD device of a status, FC_STANDIN_FAIL the name of a call
 * that fails) and appends one line per call with its arguments to
 * /tmp/flashcache_standin.log. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../../../../include/tarv/flashcache.h"

static void Record(const char *fmt, ...)
{
    FILE *fp = fopen("/tmp/flashcache_standin.log", "a");
    if (fp == NULL)
        return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(fp, fmt, ap);
    va_end(ap);
    fputc('\n', fp);
    fclose(fp);
}

static int Fails(const char *name)
{
    const char *v = getenv("FC_STANDIN_FAIL");
    return v != NULL && strcmp(v, name) == 0;
}

static uint64_t Bytes(const char *name)
{
    const char *v = getenv(name);
    return v != NULL ? strtoull(v, NULL, 10) : 0;
}

#ifndef FC_STANDIN_NOSTAT
int TARVFlashCacheStatGet(const FLASHCACHE_QUERY *pQuery, FLASHCACHE_STAT **ppStat)
{
    Record("StatGet %d %d %d %s", pQuery->code, pQuery->reserved1, pQuery->reserved2,
           pQuery->szCacheDev != NULL ? pQuery->szCacheDev : "(null)");
    if (Fails("StatGet"))
        return -1;
    FLASHCACHE_STAT *stat = calloc(1, sizeof(*stat));
    const char *ssd = getenv("FC_STANDIN_SSD");
    stat->szSSDDev = strdup(ssd != NULL ? ssd : "");
    *ppStat = stat;
    return 0;
}
#endif

int TARVFlashCacheStatFree(FLASHCACHE_STAT **ppStat)
{
    Record("StatFree");
    if (ppStat != NULL && *ppStat != NULL) {
        free((*ppStat)->szSSDDev);
        free(*ppStat);
        *ppStat = NULL;
    }
    return 0;
}

int TARVFlashCacheCountByMemSize(uint64_t memBytes, int blockSize, int arg3, int arg4, uint64_t *pSize)
{
    Record("CountByMemSize %llu %d %d %d", (unsigned long long)memBytes, blockSize, arg3, arg4);
    if (Fails("CountByMemSize"))
        return -1;
    *pSize = Bytes("FC_STANDIN_SUPPORTED");
    return 0;
}

#ifndef FC_STANDIN_PARTIAL
int TARVFlashCacheCacheSizeGet(int arg, uint64_t *pSize)
{
    Record("CacheSizeGet %d", arg);
    if (Fails("CacheSizeGet"))
        return -1;
    *pSize = Bytes("FC_STANDIN_IN_USE");
    return 0;
}
#endif
