/* The configuration-upgrade steps reached through the rows of the two step tables.
 * Each rewrites one piece of stored configuration; a negative result means it failed. */
#ifndef UPDATER_CONFIG_STEPS_H
#define UPDATER_CONFIG_STEPS_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Rows of ConfigUpdateStepTable, in table order. */
int UpdateUnlinkManUtil(void);
int UpdateUnlinkOldPHPConf(void);
int UpdateCrondConf(void);
int UpdateZoneInfo(void);
int UpdateServerCaCertPath(void);
int UpdateBkpConf(void);
int UpdateApacheAltPortConf(void);
int UpdateEventPassCrypt(void);
int UpdateSmbPasswdSystemUsers(void);
int UpdateRemovePackageRcScripts(void);
int UpdateEventPassCryptSz(void);
int UpdateSmsPasswdCryptSz(void);
int UpdateNtpToNtpd(void);
int UpdateSnmpdCommunity(void);
int UpdateRecycleBinConf(void);
int UpdateBackupMailConf(void);
int UpdateNtpdToNtpClient(void);
int UpdateDomainDns(void);
int UpdateDDNSConfHeartbeat(void);
int UpdateNtpConf(void);
int UpdateSmartTasksToScheduler(void);
int UpdateGuestWifiConf(void);
int UpdateNsswitchConf(void);
int UpdatePoweroffSchedule(void);
int UpdateTftpServiceConf(void);
int UpdateSmbMaxProtocol(void);
int UpdateBackupSchedToScheduler(void);
int UpdateBackupSchedCommand(void);
int UpdateLogConvert(void);
int UpdateHostnameConf(void);
int UpdateAutoUpdateSchedule(void);
int UpdateDDNSConfDNSPod(void);
int UpdateSmsConfOrange(void);
int UpdateFolderBaseMeta(void);
int UpdateWarningPercentKeys(void);
int UpdateIpsecPath(void);
int UpdateOpenVpnClientPlugin(void);
int UpdateNfsV4Enable(void);
int UpdateDDNSPasswdCrypt(void);
int UpdateLunBkpDestType(void);
int UpdateProfileReset(void);

/* Rows of ConfigMigrateStepTable, in table order. */
int MigrateSetConfigureToNo(void);
int MigrateNoOp(void);
int MigrateCheckInfoMaxLanPort(void);
int MigrateCheckDomainConf(void);
int MigrateCheckPciWifiConf(void);
int MigrateCheckSataDeepSleep(void);
int MigrateCheckSmbMaxProtocol(void);
int MigrateCheckSmbRegisterNic(void);
int MigrateTruncateDpkgStatus(void);

/* Support functions of the file-sharing and domain steps: "max protocol" taken out of
 * [global] of a Samba file (0, or -1), whether the model supports domains (1 or 0) and
 * whether the Windows file service is in domain mode (1 or 0). */
int UpdateSmbConfMaxProtocol(const char *szPath);
int MigrateIsDomainSupported(void);
int MigrateIsDomainEnabled(void);

/* Support functions of the backup steps: the share-to-folder conversion of one backup
 * configuration file (0, or -1 when a section could not be converted; the other sections
 * still are), and the metadata markers of folder-based network backups (0, or -1 when the
 * shares cannot be listed). */
int UpdateBkpConfShareToFolder(const char *path);
int UpdateFolderBaseMetaMark(void);

/* One record body of an old ring log as one text-log line on out: at most one line,
 * none for a short body or an event without a text. Always 0. */
int UpdateLogRecordConvert(FILE *out, const void *body, size_t bodyLen);

/* Backup kinds of the backup-schedule steps. */
#define UPDT_BKP_KIND_LOCAL     0
#define UPDT_BKP_KIND_NETWORK   1
#define UPDT_BKP_KIND_S3        2
#define UPDT_BKP_KIND_LUN_LOCAL 3
#define UPDT_BKP_KIND_LUN_NET   4

/* Moves the crontab schedule of szCommand into a scheduler task for the backup section
 * szSection of szConf, whose "schedule_id" then names the task ("-1" when the command had
 * no schedule). 0 or -1. */
int UpdateBackupTaskToScheduler(const char *szCommand, const char *szConf, const char *szSection, int kind);
/* Writes the command (szFormat of szTool and the section name) and both same-time flags
 * into the task each section of szConf names by "schedule_id". 0 or -1. */
int UpdateBackupSchedSetting(const char *szConf, const char *szTool, const char *szFormat);

#ifdef __cplusplus
}
#endif

#endif
