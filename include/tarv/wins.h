/* Windows-domain membership as the accounts code asks about it: the domain mode of the
 * Samba configuration, whether the Windows file service runs, and the domain user lists
 * and their expiry records. */
#ifndef TARV_WINS_H
#define TARV_WINS_H

#include "tarv/bdb.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sqlite3 sqlite3;

#define TARV_WIN_SMB_CONF          "/usr/tarv/etc/smb.conf"
#define TARV_WIN_DOMAIN_USER_DB    "/usr/tarv/etc/private/.db.domain_user"
#define TARV_WIN_DOMAIN_USER_LIST  "/usr/tarv/etc/private/domain_user"
/* Bookkeeping key of a user-module database: its value begins with a 32-bit time. */
#define TARV_WIN_BDB_KEY_EXPIRE    "#TARV@EXPIRE@TIME"
#define TARV_WIN_BDB_KEY_EXPIRE_LEN 17
/* Seconds after which a domain list or its expiry record is stale. */
#define TARV_WIN_LIST_EXPIRE_SEC   300

/* Reads [global] of smb.conf: szName receives "realm" (security "ads") or "workgroup";
 * *pblDomain is 1 for security "domain" or "ads"; *pblSamba (when given) whether the
 * Windows file service is enabled. 0, or -1 when the section or a key is missing. */
int WINIQuery1(char *szName, int cbName, int *pblDomain, int *pblSamba);
/* 1 when "runsamba" of "/etc/tarvinfo.conf" is "yes" (any case), else 0. */
int TARVWinSambaIsEnabled(void);
/* 1 when the file is missing or was modified more than 300 seconds ago (or in the
 * future), else 0. */
int TARVWinListFileIsExpired(const char *szPath);
/* Reads the expiry record into a new buffer the caller frees with TLIBCBdbFree; 0 or -1
 * (0x2000 when the record is absent). */
int TARVWinBdbExpireTimeGet(TLIBBDB *pBdb, void **ppValue);
/* 1 when the database has no expiry record or it is older than 300 seconds, else 0. */
int TARVWinBdbIsNeedToRebuild(TLIBBDB *pBdb);
/* Looks "DOMAIN\account" up case-insensitively in the domain's table of the open domain
 * user database: 1 found (szRealName holds the name as stored), 0 not found or not a
 * domain name, -1 bad arguments. */
int TARVWinDBCheckDomainUserExist(sqlite3 *pDomainDb, const char *szName, char *szRealName, int cbRealName);

/* Removes the web file manager's cached lists of valid shares (the entries of "/tmp/webfm"
 * whose names hold "webfm.domain.validshare"): 0, or -1 when the folder cannot be opened. */
int TARVWinValidShareCacheClear(void);
/* Samba's winbind client, and the bound of each of its runs. */
#define TARV_WIN_WBINFO            "/usr/tarv/bin/wbinfo"
#define TARV_WIN_WBINFO_TIMEOUT_MS 30000

/* The first "workgroup" value of smb.conf; 0 (empty when absent) or -1. */
int TARVWinWorkgroupGet(char *szBuf, int cbBuf);
/* The SID of a domain, from "wbinfo -D" (run without a shell, bounded); 0 or -1
 * (0x0900 wbinfo could not run, 0x2900 the SID does not fit). */
int WinWbinfoDomainSidGet(const char *szDomain, char *szSid, int cbSid);
/* The joined domain's SID, by the realm first, then the workgroup: 1 found, 0 not a
 * domain member or Samba off, -1 error (0xDB00 neither name gave a SID). */
int TARVWinDomSidGet(char *szSID, int cbSID);
/* "DOMAIN\name" of a SID, from "wbinfo -s"; 0 or -1. */
int TARVDomainNameGetBySid(const char *szSid, char *szName, int cbName);

#ifdef __cplusplus
}
#endif

#endif
