/* Key-value databases in 1.x B-tree files. Keys are bytes with an explicit length; values
 * are stored scrambled and read back plain. Keys beginning with "#" describe the database
 * itself (sync times, the deprecation mark). */
#ifndef TARV_BDB_H
#define TARV_BDB_H

#include "tarv/db1.h"
#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _tag_TLIBBDB_ {
    DB *pDb;
    int cursorType; /* how the next TLIBCBdbCursorGet reads */
} TLIBBDB;

#define TLIB_BDB_CURSOR_AT    1 /* the first record whose key is not below the given key */
#define TLIB_BDB_CURSOR_FIRST 2
#define TLIB_BDB_CURSOR_LAST  3
#define TLIB_BDB_CURSOR_NEXT  4
#define TLIB_BDB_CURSOR_PREV  5

/* Bookkeeping keys; the sync-time key is stored without its NUL, the others with it. */
#define TLIB_BDB_KEY_SYNC_TIME        "#TARV@SYNC@TIME"
#define TLIB_BDB_KEY_SYNC_TIME_LEN    15
#define TLIB_BDB_KEY_FILE_SYNC_TIME   "#TARV@SYNC@TIME@%s"
#define TLIB_BDB_KEY_DEPRECATED       "#TARV@DEPRECATED"
#define TLIB_BDB_KEY_DEPRECATED_LEN   17

/* Opens (open(2) flags) a B-tree database, created mode 0644; blDuplicates allows
 * duplicate keys. A regular file the library cannot read as a B-tree file (another
 * format, or a damaged one) is removed (0xB100); flags the library refuses give 0x0900. */
TLIBBDB *TLIBCBdbOpen(const char *path, int openFlags, int blDuplicates);
/* Writes the dirty pages, closes and frees the handle; -1 when that fails. */
int TLIBCBdbClose(TLIBBDB *db);

/* Read functions fill heap buffers passed by address with their size; afterwards the size
 * holds the length read. Free them with TLIBCBdbFree. */
int TLIBCBdbGet(TLIBBDB *db, const void *key, int cbKey, void **pValue, int *pcbValue);
int TLIBCBdbSet(TLIBBDB *db, const void *key, int cbKey, const void *value, int cbValue);
int TLIBCBdbDelete(TLIBBDB *db, const void *key, int cbKey);
int TLIBCBdbCursorSetType(TLIBBDB *db, int type);
int TLIBCBdbCursorGet(TLIBBDB *db, int blSkipBookkeeping, void **pKey, int *pcbKey, void **pValue,
                      int *pcbValue);
void TLIBCBdbFree(void *buf);

int TLIBCBdbDbtSet(DBT *dbt, void *data, int size);
int TLIBCBdbDbtCopyout(const DBT *dbt, void **pBuf, int *pcbBuf, int blUnscramble);
/* The value scrambler: scrambles and unscrambles the record's bytes into out. */
int TLIBCBdbDbtEncode(const DBT *pDbt, void *ppData, int *pcbData);

int TLIBCBdbConfSyncTimeSet(TLIBBDB *db, int syncTime);
int TLIBCBdbConfSyncTimeGet(TLIBBDB *db, void **pValue);
int TLIBCBdbIsNeedToRebuild(TLIBBDB *db, int syncTime);
int TLIBCBdbFileSyncTimeSet(TLIBBDB *db, const char *szFileName);
int TLIBCBdbDeprecatedSet(TLIBBDB *db, int value);
int TLIBCBdbDeprecatedGet(TLIBBDB *db);

/* Stores the list's packed form under the upper-cased key (with its NUL), "#" in front when
 * blBookkeeping is set. Read it back with TLIBCBdbGet and TLIBCListDBUnpack. */
int TLIBCListDBSetEx(TLIBBDB *db, const char *key, TLIBSZLIST *list, int blBookkeeping);
int TLIBCListDBSet(TLIBBDB *db, const char *key, TLIBSZLIST *list);

#ifdef __cplusplus
}
#endif

#endif
