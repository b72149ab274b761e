/* The 4.4BSD dbopen interface (database library 1.85) of the system's libdb1.so.2.
 *
 * The library ships without a header; these declarations follow its documented
 * interface and must keep its ABI: DBT is {pointer, size_t}, the handle starts with
 * its type and the operation pointers in the order close, del, get, put, seq, sync,
 * then the private pointer and fd. Only the B-tree access method is used here. */
#ifndef TARV_DB1_H
#define TARV_DB1_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of the get, put, del and seq operations. */
#define R_CURSOR      1  /* del, put, seq */
#define R_FIRST       3  /* seq */
#define R_IAFTER      4  /* put (recno) */
#define R_IBEFORE     5  /* put (recno) */
#define R_LAST        6  /* seq */
#define R_NEXT        7  /* seq */
#define R_NOOVERWRITE 8  /* put */
#define R_PREV        9  /* seq */
#define R_SETCURSOR  10  /* put */
#define R_RECNOSYNC  11  /* sync (recno) */

/* A key or a value: bytes with an explicit length. */
typedef struct {
    void *data;
    size_t size;
} DBT;

typedef enum { DB_BTREE, DB_HASH, DB_RECNO } DBTYPE;

/* An open database. Every operation returns 0 on success, -1 on error (errno set)
 * and, for get, del and seq, 1 when the key or record does not exist. */
typedef struct __db {
    DBTYPE type;
    int (*close)(struct __db *);
    int (*del)(const struct __db *, const DBT *, unsigned int);
    int (*get)(const struct __db *, const DBT *, DBT *, unsigned int);
    int (*put)(const struct __db *, DBT *, const DBT *, unsigned int);
    int (*seq)(const struct __db *, DBT *, DBT *, unsigned int);
    int (*sync)(const struct __db *, unsigned int);
    void *internal;
    int (*fd)(const struct __db *);
} DB;

/* Open information of the B-tree access method; zero fields take the defaults. */
#define R_DUP 0x01 /* duplicate keys allowed */
typedef struct {
    unsigned long flags;
    unsigned int cachesize; /* bytes of page cache */
    int maxkeypage;
    int minkeypage;
    unsigned int psize;     /* page size */
    int (*compare)(const DBT *, const DBT *);
    size_t (*prefix)(const DBT *, const DBT *);
    int lorder;             /* byte order: 1234 little, 4321 big, 0 host */
} BTREEINFO;

/* The first word of a B-tree file's meta page, in the file's byte order. */
#define BTREEMAGIC 0x053162

DB *dbopen(const char *file, int flags, int mode, DBTYPE type, const void *openinfo);

#ifdef __cplusplus
}
#endif

#endif
