/* What the backup features need of the share layer: the network-backup service switch. */
#ifndef TARV_BACKUP_H
#define TARV_BACKUP_H

#ifdef __cplusplus
extern "C" {
#endif

/* Actions of TARVNetBkpService. */
#define TARV_NETBKP_STOP  1
#define TARV_NETBKP_START 2

/* 1 when "runnetbkp" is yes (any case), else 0. */
int TARVNetBkpIsEnabled(void);
/* Stops or starts the rsync and network-backup services; with SSH support the SSH service
 * starts with them and restarts when they stop. 0, or -1 (0x0D00 another action, 0x0A00
 * "supportssh" unset, a script that could not be run). */
int TARVNetBkpService(int action);

#ifdef __cplusplus
}
#endif

#endif
