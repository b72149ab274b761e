/* The services that keep their data on a volume: the service table, the service folders
 * and the links "/var/services/<name>" through which the services reach their data. */
#ifndef TARV_SERVICE_LINK_H
#define TARV_SERVICE_LINK_H

#include <stdint.h>

#include "tarv/service.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_SERVICE_LINK_DIR "/var/services"
#define TARV_SERVICE_ID_MAX   11

/* Folder kinds of a row. */
#define TARV_SERVICE_KIND_HIDDEN   0 /* "@<share name>" at the volume's top */
#define TARV_SERVICE_KIND_SHARE    1 /* a shared folder of its own */
#define TARV_SERVICE_KIND_DATABASE 2 /* "@database/<share name>" */

/* One row of the service table; a caller's copy is filled by TARVServiceSettingGet. */
typedef struct _tag_TARV_SERVICE_SETTING_ {
    int32_t id;           /* SERV_SHARE_ID */
    int32_t blLinkExists; /* the link's target folder exists */
    char szShareName[52];
    char szLinkPath[52];
    char szRunKey[52];    /* key of "/etc/tarvinfo.conf" that says whether the service runs */
    char szLinkValue[52]; /* the link's target */
    char szVolumePath[52]; /* the volume that holds the target */
    char szFolder[128];   /* the folder relative to the volume */
    int32_t blSupported;
    int32_t kind;         /* TARV_SERVICE_KIND_* */
    int32_t flag;         /* not read by the library */
    int32_t volumeKinds;  /* VOLUME_KIND bits that may hold the data; 0 internal */
    int32_t excludedFs;   /* 1 << FS_TYPE of each file system that may not */
    int32_t blOnExternalVolume;
} TARV_SERVICE_SETTING;

/* 1 when the link's target folder exists, 0 when not (or no link), -1 (0x0D00 for an id
 * outside 1 to 11; 0xC300 for a link value that does not fit its field). */
int TARVServiceSettingGet(int id, TARV_SERVICE_SETTING *pSetting);
/* 0; on truncation the length the name needs, with 0x0200; -1 for bad arguments. */
int TARVServiceFolderNameGet(const TARV_SERVICE_SETTING *pSetting, char *szBuf, int cbBuf);
/* Points the service's link at the folder, making "/var/services" (root's, mode 0755)
 * when it is not a folder. 0, or -1. */
int TARVServiceLinkSet(int id, const char *szTarget);
/* 0 also when there is no link; -1 on failure. */
int TARVServiceLinkRemove(int id);
/* The link's value and the volume of its target: 1 target folder exists, 0 no link or
 * no folder, -1 (0xE200 when the path is no link, 0xC300 when the value does not fit). */
int TARVServiceVolumeGetByLink(const char *szLinkPath, char *szLinkValue, int cbLinkValue, char *szVolume,
                               int cbVolume);
/* The folder holding the share: 1 found, 0 no such share, -1. */
int TARVServiceVolumeGetByShare(const char *szShareName, char *szVolume, int cbVolume);
/* Moves a service share's link after a rename or a move; link failures are only logged. */
int TARVServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szNewPath);
/* 1 for an empty folder, else 0 (0xA100 when the path is no folder). */
int TARVServiceDirIsEmpty(const char *szPath);

#ifdef __cplusplus
}
#endif

#endif
