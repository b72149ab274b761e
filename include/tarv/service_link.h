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

struct _tag_TARVVOLINFOLIST_; /* TARVVOLINFOLIST of "tarv/volume.h" */

/* The volume that holds the row's data folder: a shared folder's by its share, a hidden
 * or database folder's as the first mounted, writable volume of the row's kinds and file
 * systems on which the folder is a directory, over the list (NULL: every volume). 1 found
 * (the mount path in szVolume), 0 not found, -1. */
int TARVServiceDataSearch(const struct _tag_TARVVOLINFOLIST_ *pList, const TARV_SERVICE_SETTING *pSetting,
                          char *szVolume, int cbVolume);
/* The volume for a service that has none: where its data already is, else the first
 * mounted, writable volume of its kinds and file systems whose space may hold it. 1
 * chosen, 0 none (0x8300), -1. */
int TARVServiceNewVolumeDecide(const TARV_SERVICE_SETTING *pSetting, char *szVolume, int cbVolume);
/* Places the service on the volume: its folder there (the service share made when it is
 * missing), its data moved from the volume its link names when that is another one, then
 * its link pointed at the folder. A trailing "/" of the volume is not part of it. 0 / -1. */
int TARVServiceVolumeSet(int id, const char *szVolPath);
/* Moves a hidden or database folder from the row's volume to the new one (a shared
 * folder gives 0 at once). The old data goes once the new copy is complete; 0x2500 when
 * the data does not fit. 0 / -1. */
int TARVServiceVolumeChange(const TARV_SERVICE_SETTING *pServ, const char *szNewVolume);
/* Creates a service share by its exact name ("web", "photo" ... "pgsql") on the volume its
 * link names, or on the one TARVServiceNewVolumeDecide chooses. 0 / -1. */
int TARVServiceShareSet(const char *szShareName);
/* Creates the row's folder at the path: for a shared folder the service share (one that
 * exists counts as made; file sharing is reloaded), else the folder owned by 1024:100
 * with mode 0755. 0 / -1. */
int TARVServiceFolderCreate(const TARV_SERVICE_SETTING *psInfo, const char *szSharePath);
/* Removes the service's data: a shared folder's share is deleted with its data (file
 * sharing reloaded), a hidden or database folder that the row's link value names is
 * removed; a link value of another form than "<volume root>/@<name>" or
 * "<volume root>/@database/<name>" is refused (0x0D00). 0 / -1. */
int TARVServiceDataRemove(const TARV_SERVICE_SETTING *pSetting);

#ifdef __cplusplus
}
#endif

#endif
