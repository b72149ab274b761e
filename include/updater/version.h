/* Version records of the installed system and of a patch, and the version rules. */
#ifndef UPDATER_VERSION_H
#define UPDATER_VERSION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define UPDT_UNIQUE_SIZE 33

/* The installed system's version. */
typedef struct _tag_UPDT_SYS_VERSION_ {
    char unique[UPDT_UNIQUE_SIZE]; /* model key */
    int32_t major;
    int32_t minor;
    int32_t versionNumber; /* major * 100 + minor % 100 */
    int32_t buildNumber;
    int32_t buildPhase;
} UPDT_SYS_VERSION;

/* The patch's version record; filled by the analysis, read by the archive staging. */
typedef struct _tag_UPDT_PATCH_VERSION_ {
    char unique[UPDT_UNIQUE_SIZE];
    int32_t major;
    int32_t minor;
    int32_t buildPhase;
    int32_t buildNumber;
    int32_t versionNumber;
    int64_t extractSize;        /* KB of the extracted root archive */
    int64_t packageExtractSize; /* KB of the extracted packages */
    int64_t indexdbExtractSize; /* KB of the extracted index database */
} UPDT_PATCH_VERSION;

int UPDTSysVersionGet(const char *root, UPDT_SYS_VERSION *rec, int *outCode);
int UPDTPatchVersionGet(const char *dir, UPDT_PATCH_VERSION *rec, int *outCode);
int UPDTVersionCheck(const UPDT_SYS_VERSION *installed, const UPDT_PATCH_VERSION *patch, int networkInstall,
                     int allowSameBuild, int *outCode);
int UPDTVersionStrCompare(const char *a, const char *b);

#ifdef __cplusplus
}
#endif

#endif
