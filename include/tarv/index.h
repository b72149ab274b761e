/* The file index and the media index: the queues the indexers read, the checks that
 * decide whether a change is queued, the support flags of the factory defaults, and the
 * request that tells the file-index daemon about a share.
 *
 * The file-index queue of a share is "<volume>/@eaDir/<share folder>/TARV@file_index_queue"
 * (lines with paths relative to the share folder); the media queue is
 * "/var/spool/tarv_indexing_queue" (absolute paths). Each change is one line, appended
 * under flock. The two operation sets are apart: the same number is another line in each. */
#ifndef TARV_INDEX_H
#define TARV_INDEX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_FINDEX_DB_NAME     "TARV@.fileindexdb"
#define TARV_FINDEX_QUEUE_NAME  "TARV@file_index_queue"
#define TARV_FINDEX_SOCKET      "/tmp/fileindexd.sck"
#define TARV_MINDEX_QUEUE       "/var/spool/tarv_indexing_queue"
#define TARV_MINDEX_PID_FILE    "/var/run/tarvindexd.pid"
#define TARV_MINDEX_MARKER      "/tmp/tarvindex.timestamp"

/* TARV_FILE_INDEX_OP */
typedef enum _tag_TARV_FILE_INDEX_OP_ {
    TARV_FINDEX_ADD_FILE = 1,   /* "a:" */
    TARV_FINDEX_DELETE_FILE = 2, /* "d:" */
    TARV_FINDEX_ADD_DIR = 3,    /* "A:" */
    TARV_FINDEX_RENAME = 4,     /* "N:new:old" */
    TARV_FINDEX_UPDATE = 5,     /* "U:" */
    TARV_FINDEX_DELETE_DIR = 6, /* "D:" */
    TARV_FINDEX_NONE = 7,       /* nothing is written */
    TARV_FINDEX_REBUILD = 8     /* "R:" */
} TARV_FILE_INDEX_OP;

/* TARV_MEDIA_INDEX_OP; 5 and 6 are refused. */
typedef enum _tag_TARV_MEDIA_INDEX_OP_ {
    TARV_MINDEX_ADD_FILE = 1,    /* "a:" */
    TARV_MINDEX_DELETE_FILE = 2, /* "d:" */
    TARV_MINDEX_ADD_DIR = 3,     /* "A:" */
    TARV_MINDEX_RENAME_FILE = 4, /* "n:new:old" */
    TARV_MINDEX_DELETE_DIR = 7,  /* "D:" */
    TARV_MINDEX_O_UPPER = 8,     /* "O:" */
    TARV_MINDEX_O_LOWER = 9,     /* "o:" */
    TARV_MINDEX_REBUILD = 10,    /* "R:" */
    TARV_MINDEX_RENAME_DIR = 11  /* "N:new:old" */
} TARV_MEDIA_INDEX_OP;

/* The request to the file-index daemon: 500 bytes in host byte order. op 1: the share is
 * about to change; 0: the change is over or indexing was turned on. The reply is one
 * int32, negative for failure. */
#define TARV_FINDEX_NOTIFY_SIZE     500
#define TARV_FINDEX_NOTIFY_NAME_MAX 492
typedef struct _tag_TARVFINDEXNOTIFY_ {
    int32_t op;
    char szName[496];
} TARVFINDEXNOTIFY;

/* Support flags of "/etc.defaults/tarvinfo.conf", each read once per process. */
int TARVIndexSupportInit(void);
int IndexSupportPhotoGet(void);        /* "supportphoto" */
int IndexSupportMediaServiceGet(void); /* "supportmediaservice" */
int IndexSupportVideoGet(void);        /* "supportfilmdeck" */
int IndexSupportPhotoPersonalGet(void); /* "supportphotopersonal" */
int IndexSupportFileIndexGet(void);    /* "supportfileindex" */
/* 1 when any of the first four is on. */
int TARVIndexMediaIndexIsSupported(void);

/* 1 when the volume of the share's index database has more than 0x9FFFFF bytes free, 0
 * when not, -1 on failure (0x8300: the path is on no volume). */
int TARVIndexFindexIsSpaceEnough(const char *szSharePath);
/* Tells the daemon; 0, or -1 (with 0x0A00 when it does not answer within the bound). */
int TARVIndexFindexNotify(const char *szShareName, int op);
int TARVIndexFindexIsShareIndexed(const char *szPath);
/* Queues one TARV_FILE_INDEX_OP line; for a rename szPath is the new path and szPath2
 * the old one. A change that cannot be queued is lost (the error record tells why). */
void TARVIndexFindexAdd(const char *szPath, const char *szPath2, int op);

/* The media queue (TARV_MEDIA_INDEX_OP). */
int TARVIndexIndexAdd(const char *szPath, const char *szPath2, int op);
int TARVIndexIndexDirAdd(const char *szPath, int op);
int TARVIndexIndexAddEx(const char *szPath, const char *szPath2, int op, const char *szPrefix, int prefixFlag);
int IndexIndexQueueAppend(const char *szPath, const char *szPath2, int op, const char *szPrefix, int prefixFlag);

/* 1 when the path is to be media-indexed; *pInRecycle tells whether it is in a recycle
 * bin. */
int IndexPersonalLibraryCheck(const char *szPath, int *pInRecycle);
/* 1 when the path lies in the folder of a user's home; the user name into szUser. */
int IndexPersonalFolderMatch(const char *szPath, const char *szFolder, char *szUser, int cbUser);
/* The path to use: szOut when written, else szPath; NULL on bad arguments. */
const char *IndexIndexPathNormalize(const char *szPath, char *szOut, int cbOut);
/* The absolute path, from the heap (caller frees), or NULL. */
char *IndexFindexAbsPathGet(const char *szPath);
int FindexIsIndexablePath(const char *szAbsPath);
int IndexFindexIsRecyclePath(const char *szSharePath, const char *szPath);

#ifdef __cplusplus
}
#endif

#endif
