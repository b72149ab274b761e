/* What the backup features need of the share layer: the network-backup service switch,
 * the share-to-share sync programs' watched shares, and the archive bit. */
#ifndef TARV_BACKUP_H
#define TARV_BACKUP_H

#ifdef __cplusplus
extern "C" {
#endif

/* The share record of tarv/share.h. */
struct _tag_TARVSHARE_;

/* Actions of TARVNetBkpService. */
#define TARV_NETBKP_STOP  1
#define TARV_NETBKP_START 2

/* 1 when "runnetbkp" is yes (any case), else 0. */
int TARVNetBkpIsEnabled(void);
/* Stops or starts the rsync and network-backup services; with SSH support the SSH service
 * starts with them and restarts when they stop. 0, or -1 (0x0D00 another action, 0x0A00
 * "supportssh" unset, a script that could not be run). */
int TARVNetBkpService(int action);

/* The share-to-share sync programs, run only where "support_s2s" is yes in the factory
 * defaults and all three exist. */
#define TARV_S2S_RM_WATCHED_SHARE  "/usr/tarv/bin/s2s_rmWatchedShare"
#define TARV_S2S_ADD_WATCHED_SHARE "/usr/tarv/bin/s2s_addWatchedShare"
#define TARV_S2S_SYNC_REALTIME     "/usr/tarv/bin/s2s_syncShareRealtimeTask"

/* Tells the sync programs of a share change: a changed data path (the encryption folder of
 * an encrypted share) moves the watched share, a changed automatic mount (0x4) resyncs it.
 * 0, or -1 (0x0D00, or a program that could not be run or was killed). These two are
 * built in the share module, which reads the records. */
int TARVBackupS2SWatchedShareUpdate(const struct _tag_TARVSHARE_ *pOld, const struct _tag_TARVSHARE_ *pNew);
/* Tells them that the share is deleted. 0, or -1. */
int TARVBackupS2SWatchedShareDelete(const struct _tag_TARVSHARE_ *pShare);

/* Clear the archive bit of a folder or a file (the platform's file control 0x201, whose
 * answer is not looked at). 0, or -1 (0x0D00, 0x0900 when it cannot be opened). */
int TARVBackupCleanDirArchiveBit(const char *szDir);
int TARVBackupCleanFileArchiveBit(const char *szFile);

#ifdef __cplusplus
}
#endif

#endif
