/* Stand-in for the platform's closed flash-cache library, placed at its path by the
 * tests. It answers as the environment says (FC_STANDIN_SUPPORTED and FC_STANDIN_IN_USE
 * in bytes, FC_STANDIN_SSD the SSD device of a status, FC_STANDIN_STAT its result and
 * FC_STANDIN_DESTROY its destroy flag, FC_STANDIN_DEV the device a create or load gives,
 * FC_STANDIN_FAIL the name of a call that fails) and appends one line per call with its
 * arguments to /tmp/flashcache_standin.log. Its configurations are the lines of
 * /tmp/flashcache_standin.conf that the test writes, "uuid|ssd|raid uuid|cached
 * device|reference|state" each, read afresh by every TARVFlashCacheConfigGet. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <stdint.h>

#include "../../../../../include/tarv/flashcache.h"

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

/* The name is the function name without its TARVFlashCache prefix, for example StatGet, and must
   match in full, so one call at a time can be made to fail. The environment is read on each call,
   so a test can change it between two calls. */
static int Fails(const char *name)
{
    const char *v = getenv("FC_STANDIN_FAIL");
    return v != NULL && strcmp(v, name) == 0;
}

/* An unset variable and one that does not start with a number both give 0. */
static uint64_t Bytes(const char *name)
{
    const char *v = getenv(name);
    return v != NULL ? strtoull(v, NULL, 10) : 0;
}

#ifndef FC_STANDIN_NOSTAT
/* A forced failure returns before anything is allocated and leaves *ppStat alone. Otherwise the
   caller gets a new status to release with TARVFlashCacheStatFree, even when FC_STANDIN_STAT makes
   the result nonzero. */
int TARVFlashCacheStatGet(const FLASHCACHE_QUERY *pQuery, FLASHCACHE_STAT **ppStat)
{
    Record("StatGet %d %d %d %s", pQuery->code, pQuery->reserved1, pQuery->reserved2,
           pQuery->szCacheDev != NULL ? pQuery->szCacheDev : "(null)");
    if (Fails("StatGet"))
        return -1;
    FLASHCACHE_STAT *stat = calloc(1, sizeof(*stat));
    const char *ssd = getenv("FC_STANDIN_SSD");
    /* A heap copy in either case, so freeing it needs no knowledge of where the text came from. */
    stat->szSSDDev = strdup(ssd != NULL ? ssd : "");
    stat->blDestroy = (int32_t)Bytes("FC_STANDIN_DESTROY");
    *ppStat = stat;
    /* strtoull accepts a minus sign, so "-1" becomes the largest 64-bit value, which narrows back
       to -1 on the usual compilers. */
    return (int)Bytes("FC_STANDIN_STAT");
}
#endif

/* Takes the address of the pointer so it can clear it: a second call finds null, frees nothing and
   is still logged. */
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

/* The arguments reach the log but do not influence the size. On a forced failure *pSize is not
   written. */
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

/* Passing a null pointer to %s is undefined, so null is spelled out in the log. */
static const char *Text(const char *s) { return s != NULL ? s : "(null)"; }

/* Cuts the next field out of the line in place and moves the cursor behind it. From "a|b" the
   first call returns "a" and leaves the cursor at "b"; the second returns "b" and leaves it on the
   terminator. Later calls return empty strings, so a short line yields no null fields. The caller
   frees the copy. */
static char *Field(char **cursor)
{
    char *start = *cursor;
    char *bar = strchr(start, '|');
    if (bar != NULL) {
        *bar = '\0';
        *cursor = bar + 1;
    } else {
        *cursor = start + strlen(start);
    }
    return strdup(start);
}

int TARVFlashCacheConfigFree(FLASHCACHE_CONF *pConf)
{
    Record("ConfigFree");
    while (pConf != NULL) {
        /* Read before the node is freed, since the link lives inside it. */
        FLASHCACHE_CONF *next = pConf->next;
        free(pConf->szUUID);
        free(pConf->szSSDDev);
        free(pConf->szRaidUUID);
        free(pConf->szCachedDev);
        free(pConf->szRefPath);
        /* TARVFlashCacheConfigGet does not set this field or the name, so they are null from
           calloc unless a caller filled them, and free accepts null. */
        free(pConf->szDiskLocations);
        free(pConf->szName);
        free(pConf);
        pConf = next;
    }
    return 0;
}

/* A missing configuration file is no failure: the result is 0 with an empty list. The caller owns
   the list and releases it with TARVFlashCacheConfigFree. */
int TARVFlashCacheConfigGet(const void *pReserved, FLASHCACHE_CONF **ppList)
{
    Record("ConfigGet %s", pReserved == NULL ? "NULL" : "set");
    if (Fails("ConfigGet"))
        return -1;
    /* tail points at the link to fill next, which keeps the order of the file and needs no special
       case for the first node. */
    FLASHCACHE_CONF *head = NULL, **tail = &head;
    FILE *fp = fopen("/tmp/flashcache_standin.conf", "r");
    char line[1024];
    while (fp != NULL && fgets(line, sizeof(line), fp) != NULL) {
        /* With no newline present, strcspn gives the full length and the write lands on the
           existing terminator. */
        line[strcspn(line, "\n")] = '\0';
        char *cursor = line;
        FLASHCACHE_CONF *c = calloc(1, sizeof(*c));
        /* These calls share one cursor, so their order is the column order of the file. */
        c->szUUID = Field(&cursor);
        c->szSSDDev = Field(&cursor);
        c->szRaidUUID = Field(&cursor);
        c->szCachedDev = Field(&cursor);
        c->szRefPath = Field(&cursor);
        char *state = Field(&cursor);
        c->state = atoi(state);
        free(state);
        /* Distinct values, so the log line of a create shows whether they were passed on and in
           which order. The fourth stays 0 from calloc. */
        c->createArgs[0] = 7;
        c->createArgs[1] = 8;
        c->createArgs[2] = 9;
        *tail = c;
        tail = &c->next;
    }
    if (fp != NULL)
        fclose(fp);
    *ppList = head;
    return 0;
}

/* Compares the reference path alone; the search code is just logged. A hit returns 1 and a pointer
   into the caller's list, not a copy, so it ends with that list. A miss returns 0 and leaves
   *ppFound alone. */
int TARVFlashCacheConfSearch(const FLASHCACHE_SEARCH_REF *pSearch, FLASHCACHE_CONF *pList, FLASHCACHE_CONF **ppFound)
{
    Record("ConfSearch %d %s", pSearch->code, Text(pSearch->szRefPath));
    for (FLASHCACHE_CONF *c = pList; c != NULL; c = c->next) {
        if (pSearch->szRefPath != NULL && c->szRefPath != NULL && strcmp(c->szRefPath, pSearch->szRefPath) == 0) {
            *ppFound = c;
            return 1;
        }
    }
    return 0;
}

#ifndef FC_STANDIN_NOSET
/* Logs the configuration without storing it: a later TARVFlashCacheConfigGet still returns what
   the test wrote to the file. */
int TARVFlashCacheConfigSet(FLASHCACHE_CONF *pConf)
{
    Record("ConfigSet %s %s %s %s %s %d %s %d", Text(pConf->szUUID), Text(pConf->szSSDDev), Text(pConf->szRaidUUID),
           Text(pConf->szCachedDev), Text(pConf->szRefPath), pConf->state, Text(pConf->szDiskLocations),
           pConf->isRaidNotCrashed);
    return Fails("ConfigSet") ? -1 : 0;
}
#endif

int TARVFlashCacheConfigDelete(const void *pSearch)
{
    const FLASHCACHE_SEARCH_UUID *s = pSearch;
    /* The code is read through one search type before it is known which one was passed, so both
       must keep that field in the same place. */
    if (s->code == FLASHCACHE_SEARCH_RAID_UUID)
        Record("ConfigDelete %d %s", s->code, Text(s->szRaidUUID));
    else
        Record("ConfigDelete %d %s", s->code, Text(((const FLASHCACHE_SEARCH_REF *)pSearch)->szRefPath));
    return Fails("ConfigDelete") ? -1 : 0;
}

/* Cuts the path to the caller's buffer and returns 0, so a create or load can return it directly.
   When one of those is made to fail, this is not reached and the buffer stays as it was. */
static int Device(char *szOutDev, int cbOutDev)
{
    const char *dev = getenv("FC_STANDIN_DEV");
    snprintf(szOutDev, (size_t)cbOutDev, "%s", dev != NULL ? dev : "/dev/mapper/cachedev1");
    return 0;
}

int TARVFlashCacheCreate(const FLASHCACHE_CREATE_REQ *pReq, char *szOutDev, int cbOutDev)
{
    Record("Create %s %s %d %llu %d %d %d %d %d", Text(pReq->szSSDDev), Text(pReq->szCachedDev), pReq->reserved3,
           (unsigned long long)pReq->ullMaxSizeKB, pReq->createArgs[0], pReq->createArgs[1], pReq->createArgs[2],
           pReq->createArgs[3], cbOutDev);
    return Fails("Create") ? -1 : Device(szOutDev, cbOutDev);
}

/* Gives the same device as a create would, because both take it from FC_STANDIN_DEV. */
int TARVFlashCacheLoad(const char *szSSDDev, const char *szCachedDev, char *szOutDev, int cbOutDev)
{
    Record("Load %s %s %d", Text(szSSDDev), Text(szCachedDev), cbOutDev);
    return Fails("Load") ? -1 : Device(szOutDev, cbOutDev);
}

int TARVFlashCacheUnload(const char *szCacheDev)
{
    Record("Unload %s", Text(szCacheDev));
    return Fails("Unload") ? -1 : 0;
}

int TARVFlashCacheDestroy(const char *szCache)
{
    Record("Destroy %s", Text(szCache));
    return Fails("Destroy") ? -1 : 0;
}

int TARVFlashCacheDoSysctls(int setting, int value, const char *szCache, const char *szCachedDev)
{
    Record("DoSysctls %d %d %s %s", setting, value, Text(szCache), Text(szCachedDev));
    return Fails("DoSysctls") ? -1 : 0;
}
