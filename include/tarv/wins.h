/* Windows-domain membership as the accounts code asks about it: the domain mode of the
 * Samba configuration, whether the Windows file service runs, and the domain user lists
 * and their expiry records. */
#ifndef TARV_WINS_H
#define TARV_WINS_H

#include <stdint.h>

#include "tarv/bdb.h"
#include "tarv/hash.h"
#include "tarv/list.h"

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

/* The domain's files that the join and the queries keep. */
#define TARV_WIN_PRIVATE_DIR       "/usr/tarv/etc/private/"
#define TARV_WIN_SMBINFO_CONF      "/usr/tarv/etc/smbinfo.conf"
#define TARV_WIN_STATE_FILE        "/var/log/winlock.state"
#define TARV_WIN_NET               "/usr/tarv/bin/net"

/* A domain join or leave request (filled by the caller; the join works on a copy). */
typedef struct _tag_TARVWINJOIN_ {
    int32_t blJoin;        /* non-zero: join; 0: back to workgroup mode */
    int32_t blKeepService; /* 1: a leave neither stops nor restarts the Windows file service */
    char *szDomain;        /* the domain (DNS or NetBIOS form); for a leave the workgroup */
    char *szUser;          /* the join account */
    char *szPassword;      /* its password */
    char szDC[128];        /* comma list of domain controllers, each with an optional ":port" */
    char szDCIPList[8196]; /* KDC addresses found during the join */
    char szRealm[256];     /* Kerberos realm; may be empty */
    char szNetbios[128];   /* NetBIOS name of the domain; may be empty */
} TARVWINJOIN;

/* Joins the domain of the request (ADS with a Kerberos login first, else NT4), or takes
 * the appliance back to workgroup mode (blJoin 0): 0 when the mode was changed, -1
 * otherwise (details in the log and in "/var/log/winlock.state"). A failure after the
 * backups puts the Samba configuration and the workgroup file back. */
int TARVWinJoin1(TARVWINJOIN *pJoin);

/* The advanced Windows file-service options of [global] in smbinfo.conf. Flags are 1 or 0. */
typedef struct _tag_TARVWINADVCONF_ {
    int32_t blFollowSymlinks;       /* "follow symlinks" */
    int32_t blWideLinks;            /* "wide links" (and "allow insecure widelinks") */
    int32_t blMsdfsRoot;            /* "msdfs root" */
    int32_t logLevel;               /* "log level" */
    int32_t blEnableVetoFiles;      /* "enable veto files" */
    char szVetoFiles[1024];         /* "veto files" */
    int32_t blServerSigning;        /* "server signing" */
    int32_t blVfsDirsort;           /* "vfs objects" is "dirsort" */
    int32_t blEnableNt4Enum;        /* "enable nt4 enum" */
    int32_t blResetOnZeroVc;        /* "reset on zero vc" */
    int32_t blAdvancedDomainOption; /* "advanced_domain_option" */
    int32_t winbindExpandGroups;    /* "winbind expand groups", 1 to 99 */
    char szRegisterNic[1024];       /* "register nic": comma list of interface names */
} TARVWINADVCONF;

/* Which keys TARVWinSetAdvConf writes. */
typedef enum {
    TARV_WIN_ADVCONF_FILE = 1,   /* the file-access keys */
    TARV_WIN_ADVCONF_DOMAIN = 2, /* the domain keys */
    TARV_WIN_ADVCONF_ALL = 3,
} TARV_WIN_ADVCONF_PART;

/* Reads the options (a missing file or an empty [global] gives all zeros): 0 or -1. */
int TARVWinGetAdvConf(TARVWINADVCONF *pConf);
/* Writes [global] of smbinfo.conf anew with the chosen keys set: 0 or -1 (file unchanged). */
int TARVWinSetAdvConf(TARVWINADVCONF conf, TARV_WIN_ADVCONF_PART part);
/* Rewrites [global] of smb.conf for the mode of the request, under the share lock: 0 or -1. */
int ErrWINISmbConfModify1(TARVWINJOIN *pJoin, int blAds, int blSaslSign);
/* Records a step's state in "/var/log/winlock.state" (the first failure stays the current
 * one): 0 or -1. */
int TARVWinState1Set(const char *szKey, const char *szValue);
/* "domainjoined" yes (with the domain administrator groups) or no: 0 or -1. */
int TARVWinDomainJoinedSet(int blJoined);
/* Writes the Windows domain's administrator groups into "admin users" of [global] of
 * smb.conf, under TLIB_LOCK_SMB, and removes the share cache so that the next open
 * rebuilds it from the edited file. */
int TARVGroupAddDomainAdminGrp(void);
/* Stores the account winbind uses (net "setauthuser"); the domain is not passed on. */
void TARVWinSetWbinfoAuthUser(const char *szDomain, const char *szUser, const char *szPassword);
/* Starts (1) or stops (any other value) the Windows file service: 1 when the service
 * manager acted on it, else -1. */
int TarvWinNetwork(int blOn);
/* Drops the pairs whose key begins with "#" or ";": 0, or -1 (0x0200). */
int TARVWinTrimMarkElements(TLIBSZHASH *pHash);
/* Keeps in the list only names of existing interfaces: the number left, or -1. */
int TARVWinCheckNic(TLIBSZLIST *pList);
/* 1 when the first "security" of smb.conf is "ads", else 0. */
int TARVWinIsADS(void);
/* The NetBIOS name in the private "workgroup" file: 0 or -1 (0x8000). */
int WINIReadADSWorkgroup(char *szBuf, int cbBuf);

/* Samba's NetBIOS lookup tool. */
#define TARV_WIN_NMBLOOKUP         "/usr/tarv/bin/nmblookup"

/* 1 when the name is the smb.conf workgroup ignoring ASCII case, else 0 (0x0D00 for a NULL
 * or empty name, 0x0F00 for another domain). */
int TARVWinIsJoinedDomain(const char *szDomain);
/* The NetBIOS domain name of the first server of the comma list that answers nmblookup
 * (also written to the private "workgroup" file): 0 or -1. */
int WINIWorkgroup(char *szOut, int cbOut, const char *szServers);
/* net "lookup ldap" for the realm into the private "kdc_ip": 1 when it succeeded, else 0. */
int TARVWinISearchLDAP(const char *szRealm);
/* The lines of the private "kdc_ip" joined with ",", as many as fit: 1, or -1 for none. */
int TARVWinIGetKDCIP(char *szBuf, int cbBuf);
/* The address on the first line of the private "pdc_ip" (szBuf holds at least 16 bytes):
 * 1 or -1 (0x0D00, 0x0900, 0x0A00, 0x1100 for an address longer than 15 characters). */
int TARVWinGetPDCIP(char *szBuf);
/* A key of the private "domain_info": value length + 1, 0 when absent, -1 on error. */
int TARVWinDomainInfoGet(const char *szKey, char *szValue, int cbValue);
/* The DC the last join recorded: 1 when recorded at most 30 seconds ago (or without a time,
 * or in the future), 0 when none or stale, -1 on error. */
int TARVWinDomainInfoDCGet(const char *szServerKey, const char *szTimeKey, char *szDC, int cbDC);
/* Sets a key of the private "domain_info" to a formatted value (at most 1,023 bytes): 0 or -1. */
int TARVWinDomainInfoSet(const char *szKey, const char *szValueFmt, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;
/* The account net keeps for winbind ("DOMAIN\account%password"); the password is handed
 * to the caller and never logged. 0 or -1. */
int TARVWinGetWbinfoAuthUser(char *szDomain, int cbDomain, char *szUser, int cbUser, char *szPass, int cbPass);
/* Rebuilds the private "trust_domain_info" and "domain_list" (the joined domain and the
 * trusted domains that pass the authentication test): 0 or -1 (0xD900 when trusted
 * domains are not supported). Does nothing while a domain list build runs. */
int TARVWinGetAllTrustDomain(void);
/* The DNS name of a trusted domain by its NetBIOS name, and the other way round: 0 or -1. */
int TARVWinTrustDomainFQDNGet(const char *szDomain, char *szFQDN, int cbFQDN);
int TARVWinTrustDomainNameGet(const char *szFQDN, char *szDomain, int cbDomain);
/* Appends the listed domains to the caller's list (building the list when missing): 0 or -1. */
int TARVWinDomainListGet(TLIBSZLIST **pListTrust);
/* Always 1. */
int TARVWinIsEnableTrustDomain(void);
/* "enabletrustdomain" yes or no in "/etc/tarvinfo.conf": 0 or -1. */
int TARVWinEnableTrustDomainSet(int blEnable);

/* The domain user (type 0) and group (type 1) lists, one file per domain named after the
 * upper-cased domain, and their SQLite databases with one table per listed domain. */
#define TARV_WIN_DOMAIN_GROUP_DB   "/usr/tarv/etc/private/.db.domain_group"
#define TARV_WIN_DOMAIN_GROUP_LIST "/usr/tarv/etc/private/domain_group"
#define TARV_WIN_DOMAIN_USER_PID   "/tmp/domain_user.pid"
#define TARV_WIN_DOMAIN_GROUP_PID  "/tmp/domain_group.pid"

/* Starts a group list build when forced or when "domain_group" is expired: 0 or -1. */
int TARVGroupDomainListRefresh(int blForce);
/* Starts a domain user list build when forced or when "domain_user" is expired: 0 or -1. */
int TARVUserDomainListRefresh(int blForce);
/* Starts a detached build of the lists of one domain (or of every listed one, whose old
 * lists go first) and of the database: 0 when it started or another build of the type
 * runs, -1 on failure (0xD900 when trusted domains are not supported). */
int TARVWinGetDomainUGEx(int iType, const char *szDomain);
/* Builds the type's database from the lists of the listed domains through a temporary
 * database: 0, or -1 with the old database left in place. */
int TARVWinBuildDomainDB(int iType);

/* Kerberos client configuration and the join account's login. */
#define TARV_WIN_KRB5_CONF         "/etc/krb5.conf"
#define TARV_WIN_KINIT             "/usr/tarv/sbin/kinit"
#define TARV_WIN_SYNC_DC_TIME      "/usr/tarv/bin/tarvsyncdctime"

/* Writes "/etc/krb5.conf" for the request's realm, naming its DCs as KDCs when blWithKdc
 * (dns_lookup_kdc by blDnsLookupKdc, and true when no KDC is named): 1, or -1 with the
 * old file left as it was. */
int TARVWinCreateKrb5Conf(TARVWINJOIN *pJoin, int blWithKdc, int blDnsLookupKdc);
/* Logs the join account in to the realm with kinit (once more without DNS lookup of the
 * KDC when blWithIp is 1 and the first login fails): 0, or -1 with the state recorded. */
int WINIDoKrb5Login(TARVWINJOIN *pJoin, int blWithIp);

#ifdef __cplusplus
}
#endif

#endif
