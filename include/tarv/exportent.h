/* The export entry of the platform's closed export library "/lib/libexportent.so": one
 * client of one exported path with its options, as getexportent returns it and as the
 * exports writer prints it. Natural C types in the library's field order: on a 32-bit
 * build the offsets are the library's own and the record is 1156 bytes. */
#ifndef TARV_EXPORTENT_H
#define TARV_EXPORTENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Option bits of the NFS server's export interface. */
#define NFSEXP_READONLY      0x0001
#define NFSEXP_INSECURE_PORT 0x0002
#define NFSEXP_ROOTSQUASH    0x0004
#define NFSEXP_ALLSQUASH     0x0008
#define NFSEXP_ASYNC         0x0010
#define NFSEXP_NOHIDE        0x0200
#define NFSEXP_NOSUBTREECHECK 0x0400
#define NFSEXP_NOAUTHNLM     0x0800 /* insecure locks */
#define NFSEXP_FSID          0x2000
#define NFSEXP_CROSSMOUNT    0x4000
#define NFSEXP_NOACL         0x8000

/* File-system location methods. */
#define NFS_FSLOC_NONE     0
#define NFS_FSLOC_REFER    1
#define NFS_FSLOC_REPLICAS 2

/* RPC authentication flavours. */
#define NFS_FLAVOR_SYS   1
#define NFS_FLAVOR_KRB5  390003
#define NFS_FLAVOR_KRB5I 390004
#define NFS_FLAVOR_KRB5P 390005

typedef struct _tag_TARV_SEC_FLAVOR_ {
    const char *szName;
    int32_t number;
} TARV_SEC_FLAVOR;

typedef struct _tag_TARV_SEC_ENTRY_ {
    const TARV_SEC_FLAVOR *pFlavor; /* NULL ends the list */
    int32_t flags;
} TARV_SEC_ENTRY;

/* Room of the security list, its end marker included. */
#define TARV_EXPORT_SEC_MAX 9

typedef struct _tag_TARV_EXPORT_ENTRY_ {
    char *szHost;
    char szPath[1025];
    int32_t flags;           /* NFSEXP_* */
    int32_t anonUid;
    int32_t anonGid;
    int32_t *pSquashUids;    /* pairs of first and last id */
    int32_t nSquashUids;     /* pairs */
    int32_t *pSquashGids;
    int32_t nSquashGids;
    int32_t fsid;            /* with NFSEXP_FSID */
    char *szMountPoint;
    int32_t fslocMethod;     /* NFS_FSLOC_* */
    char *szFslocData;
    char *szUUID;
    TARV_SEC_ENTRY sec[TARV_EXPORT_SEC_MAX];
    int32_t reserved;
} TARV_EXPORT_ENTRY;

/* The library's three functions. setexportent opens an exports file for the entries
 * that follow; getexportent returns one entry per client of each line, NULL at the end,
 * valid until the next call; endexportent closes the file. */
typedef void (*TARV_SETEXPORTENT_FN)(const char *file, const char *mode);
typedef TARV_EXPORT_ENTRY *(*TARV_GETEXPORTENT_FN)(int fromKernel, int fromExports);
typedef void (*TARV_ENDEXPORTENT_FN)(void);

#ifdef __cplusplus
}
#endif

#endif
