/* FTP and SFTP settings: the keys of "/etc/tarvinfo.conf" the two servers read, the
 * chroot user file, the default passive port range and the SFTP service control. */
#ifndef TARV_FTPUTIL_H
#define TARV_FTPUTIL_H

#include <stdint.h>

#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_FTP_CHROOT_CONF "/usr/tarv/etc/ftpchroot.conf"

/* TLS mode of the FTP server. */
typedef enum _tag_TARV_FTP_SSL_MODE_ {
    TARV_FTP_SSL_OFF = 0,
    TARV_FTP_SSL_NOSECURE = 1,
    TARV_FTP_SSL_ONLYSECURE = 2,
    TARV_FTP_SSL_BOTH = 3
} TARV_FTP_SSL_MODE;

typedef struct _tag_TARVFTPCONFIG_ {
    char port[8];             /* "ftpport"; "21" when empty */
    char anonymousRoot[492];  /* "ftpanonymousroot" */
    int32_t externalIp;       /* "ftp_trans_ext_ip" is yes (any case) */
    int32_t flowControl;      /* "ftpflowcontrol" */
    int32_t maxUploadRate;    /* "ftpmaxuploadrate" */
    int32_t maxDownloadRate;  /* "ftpmaxdownloadrate" */
    int32_t anonymousLogin;   /* "ftpanonymouslogin" */
    int32_t anonymousChroot;  /* "ftpanonymouschroot" */
    int32_t pasvLowPort;      /* "ftplowport" */
    int32_t pasvHighPort;     /* "ftphighport" */
    int32_t sslMode;          /* TARV_FTP_SSL_MODE */
    int32_t utf8;             /* "ftpsupportutf8" */
    int32_t maxConnPerIp;     /* "ftpmaxconnperip" */
    int32_t xferLog;          /* "ftpxferlog" */
    int32_t fxp;              /* "ftp_enable_fxp" */
    int32_t userChroot;       /* "ftpUserChroot" */
} TARVFTPCONFIG;

/* Flag bits of TARVFTPUtilSFTPConfigGet. */
#define TARV_SFTP_CONFIG_SETTINGS     0x1
#define TARV_SFTP_CONFIG_CHROOT_USERS 0x2

typedef struct _tag_TARVSFTPCONFIG_ {
    int32_t enabled;          /* "runsftp" is yes */
    int32_t userChroot;
    int32_t anonymousLogin;
    int32_t anonymousChroot;
    int32_t xferLog;
    int32_t port;             /* "sftpPort"; 22 when 0 or not a number */
    char *anonymousRoot;      /* heap copy, NULL when empty */
    TLIBSZLIST *chrootUsers;  /* NULL unless asked for and read */
} TARVSFTPCONFIG;

/* Actions of TARVFTPUtilSFTPService. */
#define TARV_SFTP_RELOAD  0
#define TARV_SFTP_START   1
#define TARV_SFTP_STOP    2
#define TARV_SFTP_RESTART 3

int TARVFTPUtilFTPConfigGet(TARVFTPCONFIG *pCfg);
/* pCfg is zeroed or filled by an earlier call: the fields asked for are replaced (their old
 * string and list freed). 0, or -1 when the settings cannot be read. */
int TARVFTPUtilSFTPConfigGet(int flags, TARVSFTPCONFIG *pCfg);
/* Frees the record's string and list and zeroes it; NULL allowed. */
void TARVFTPUtilSFTPConfigFree(TARVSFTPCONFIG *pCfg);
/* Adds the user names of the chroot file to *ppList (the domain users too when
 * "enableduserhome" is yes): the list's item count, 0 without a file, or -1. */
int TARVFTPUtilChrootUserEnum(TLIBSZLIST **ppList);
/* pRange: {low, high}. */
int TARVFTPUtilDefaultPasvPortGet(int32_t *pRange);
int TARVFTPUtilSFTPIsRunning(void);
int TARVFTPUtilSFTPService(int action);
int TARVFTPUtilUmaskIsEnabled(void);
int TARVFTPUtilAsciiModeIsEnabled(void);
int TARVFTPUtilFipsIsEnabled(void);
int TARVFTPUtilFTPTimeoutGet(void);

#ifdef __cplusplus
}
#endif

#endif
