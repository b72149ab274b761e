/* The string list: one heap block holding a header, the item entries growing upward and
 * the item strings copied downward from the block end. */
#ifndef TARV_LIST_H
#define TARV_LIST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TLIB_LIST_SORT_NONE     0x00
#define TLIB_LIST_SORT_BYTE     0x01 /* strcmp order */
#define TLIB_LIST_SORT_CASELESS 0x10 /* TLIBCUnicodeUTF8StrCaseCmp order */

/* Set operations: build the result in a new list, leaving both inputs alone. */
#define TLIB_LIST_NEW 0x1000

/* The block keeps the 32-bit layout of the appliance, so that it is also its own packed
 * database form: every position is a 32-bit byte offset from the block start, never a
 * pointer. Read items with TLIBCSzListGet. */
typedef struct _tag_TLIBSZLIST_ {
    int32_t cbTotal;    /* size of the whole block, at least 512 */
    int32_t nItem;      /* number of item entries */
    int32_t cbFree;     /* bytes between the end of the item entries and offStrTop */
    int32_t sortType;   /* TLIB_LIST_SORT_* */
    uint32_t offStrTop; /* lowest byte of the string area */
    uint32_t offEmpty;  /* the last byte of the block, always 0 */
    uint32_t offItem[]; /* offset of each item's string; offEmpty for a gap */
} TLIBSZLIST;

/* A gap or removed item is an entry equal to offEmpty, in the block and in the packed form
 * alike; it reads as the empty string. A live empty string always has a byte of its own,
 * so it is never taken for a gap. */

/* The packed database value is the block itself (little-endian 32-bit words). */
typedef TLIBSZLIST TLIBSZLISTDB;

TLIBSZLIST *TLIBCSzListAlloc(int size);
void TLIBCSzListFree(TLIBSZLIST *list);
void TLIBCSzListReset(TLIBSZLIST *list);

char *TLIBCSzListGet(TLIBSZLIST *list, int index);
int TLIBCSzListFind(TLIBSZLIST *list, const char *text);
int TLIBCSzListCaseFind(TLIBSZLIST *list, const char *text);
int TLIBCSzListJoin(TLIBSZLIST *list, const char *separator, char **pBuf, int *pcbBuf);

int TLIBCSzListInsert(TLIBSZLIST **pList, int index, const char *text);
int TLIBCSzListPush(TLIBSZLIST **pList, const char *text);
int TLIBCSzListUnshift(TLIBSZLIST **pList, const char *text);

char *TLIBCSzListRemove(TLIBSZLIST *list, int index);
char *TLIBCSzListPop(TLIBSZLIST *list);
char *TLIBCSzListShift(TLIBSZLIST *list);
void TLIBCSzListCompact(TLIBSZLIST *list);

int TLIBCSzListSet(TLIBSZLIST **pList, int index, const char *text);
void TLIBCSzListSort(TLIBSZLIST *list, int sortType);

TLIBSZLIST *TLIBCSzListAnd(TLIBSZLIST *list, TLIBSZLIST *other, int flags);
TLIBSZLIST *TLIBCSzListOr(TLIBSZLIST **pList, TLIBSZLIST *other, int flags);

/* The packed value has the list's own size (cbTotal is only checked to be non-zero);
 * free it with free(). Unpacking refuses a value that does not describe a valid list. */
TLIBSZLISTDB *TLIBCListDBPack(TLIBSZLIST *list, int cbTotal);
TLIBSZLIST *TLIBCListDBUnpack(const void *value, int cbValue);

#ifdef __cplusplus
}
#endif

/* The owners of these records for C++ callers; C sees none of this. */
#ifdef __cplusplus
namespace tarv {

// Frees a string list on every way out. The mutators take the address of the list
// pointer because the block may move, so the guard holds the pointer itself: pass
// &guard.p (or guard.addr()) to them and read guard.p afterwards.
struct ListOwner {
    TLIBSZLIST *p = nullptr;
    ListOwner() = default;
    explicit ListOwner(TLIBSZLIST *list) : p(list) {}
    ListOwner(const ListOwner &) = delete;
    ListOwner &operator=(const ListOwner &) = delete;
    ~ListOwner() { TLIBCSzListFree(p); }
    TLIBSZLIST **addr() { return &p; }
    TLIBSZLIST *release()
    {
        TLIBSZLIST *out = p;
        p = nullptr;
        return out;
    }
};

// Guards a caller's own list variable, which may move while it grows.
struct ListRefGuard {
    TLIBSZLIST *&list;
    ~ListRefGuard() { TLIBCSzListFree(list); }
};

}  /* namespace tarv */
#endif

#endif
