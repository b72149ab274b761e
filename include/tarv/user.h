/* Local, LDAP and Windows-domain users, and the user database: a cache of the account
 * files in six key-value databases "/tmp/.db.user.*", rebuilt when a source changes. */
#ifndef TARV_USER_H
#define TARV_USER_H

#include <stdint.h>
#include <sys/types.h>

#include "tarv/bdb.h"
#include "tarv/error.h"
#include "tarv/group.h"
#include "tarv/wins.h" /* TARVUserDomainListRefresh */

#ifdef __cplusplus
extern "C" {
#endif

#ifndef TLIB_ERR_EMPTY_NAME
#define TLIB_ERR_EMPTY_NAME 0x1A00
#endif

typedef enum _tag_TARV_USER_NAME_CLASS_ {
    TARV_USER_NAME_CLASS_NONE = 0,
    TARV_USER_NAME_CLASS_LOCAL = 1,
    TARV_USER_NAME_CLASS_DOMAIN = 2, /* "DOMAIN\user" */
    TARV_USER_NAME_CLASS_LDAP = 8    /* "user@directory"; also a group written "@group" */
} TARV_USER_NAME_CLASS;

/* One account, one heap block: the record followed by its strings (name, password,
 * description, home, shell, misc text). Freed with TARVUserFree. */
typedef struct _tag_TARVUSER_ {
    char *szName;
    char *szPasswd; /* the shadow hash, "" when there is none */
    uint32_t uid;
    uint32_t gid;
    char *szGecos;
    char *szHome;
    char *szShell;
    int32_t expireDay; /* days since 1970-01-01; -1 never */
    int32_t blChangeLocked;
    char *szMiscText;  /* third field of the user's line in "/etc/tarvuser.conf" */
    int32_t nameClass; /* TARV_USER_NAME_CLASS */
    int32_t miscNumber;
    int32_t cbAlloc; /* bytes of the whole block */
} TARVUSER;

/* The six database files, in the handle's order. */
typedef enum _tag_TARV_USER_DB_FILE_ {
    TARV_USER_DB_NAME = 0,
    TARV_USER_DB_UID = 1, /* duplicate keys allowed */
    TARV_USER_DB_SMB = 2,
    TARV_USER_DB_MISC = 3,
    TARV_USER_DB_SHADOW = 4,
    TARV_USER_DB_APPPRIVILEGE = 5,
    TARV_USER_DB_FILE_MAX = 6
} TARV_USER_DB_FILE;

/* A file that exists but may not be read by this process (the 0600 shadow and smb files
 * in a process with a dropped effective uid) stays NULL; lookups needing it fail with
 * 0x0300. */
typedef struct _tag_TARVUSERDB_ {
    TLIBBDB *pDb[TARV_USER_DB_FILE_MAX];
} TARVUSERDB;

#define TARV_USER_DB_BASE     "/tmp/.db.user"
#define TARV_USER_DB_TMP_BASE "/tmp/.db.user.tmp"
#define TARV_USER_DB_KEY_CURRENT_UID     "#CURRENT_UID"
#define TARV_USER_DB_KEY_CURRENT_UID_LEN 12

/* A stored passwd line taken apart; the strings follow the record in the same buffer. */
typedef struct _tag_USERDBPASSWD_ {
    char *szName;
    char *szPasswd;
    uint32_t uid;
    uint32_t gid;
    char *szGecos;
    char *szHome;
    char *szShell;
} USERDBPASSWD;

/* A stored shadow line taken apart; empty numeric fields read -1 (the flag 0). */
typedef struct _tag_USERDBSHADOW_ {
    char *szName;
    char *szPasswd;
    int32_t lastChange;
    int32_t minAge;
    int32_t maxAge;
    int32_t warnDays;
    int32_t inactiveDays;
    int32_t expireDay;
    int32_t flag;
} USERDBSHADOW;

/* Records. */
int TARVUserAlloc(TARVUSER **ppUser, const char *szName, const char *szPasswd, uid_t uid, gid_t gid,
                  const char *szGecos, const char *szHome, const char *szShell, int expireDay,
                  int blChangeLocked, const char *szMiscText);
void TARVUserFree(TARVUSER *pUser);
int TARVUserNameClassGet(const char *szName);

/* Lookups. Local names are read from the user database only, domain and LDAP names from
 * the system's account lookups only. */
int TARVUserGet(const char *szUserName, TARVUSER **ppUser);
int UserGetByDB(const char *szUserName, TARVUSER **ppUser);
int UserGetByNss(const char *szUserName, TARVUSER **ppUser);
int TARVUserDBGet(TARVUSERDB *pDb, const char *szUpperName, TARVUSER **ppUser);
int UserDBPasswdUnpack(const char *szLine, void **ppBuf, int *pcbBuf);
int UserDBShadowUnpack(const char *szLine, void **ppBuf, int *pcbBuf);
int UserDBGetByUID(uid_t uid, TARVUSER **ppUser);
/* The user database first, else the system's account files. */
int TARVUserGetByUID(uid_t uid, TARVUSER **ppUser);
int TARVUserDBCheckExists(TARVUSERDB *pDb, const char *szKey, int cbKey, char *szBuf, int cbBuf);
int USERGetRealUsername(const char *szName, char *szBuf, int cbBuf);

/* Expiry. TARVUserCheckExpired sets TZ in the environment from "/etc/TZ": it changes the
 * zone of every later local time of the process. */
int TARVUserCheckExpired(int expireDay);
int TARVUserIsExpiredByName(const char *szName);

/* Expands a user list ("u1,@group,DOM\u2") into the valid names in their stored form,
 * joined by "," into a growing heap buffer. Users that do not exist, "nobody" and repeats
 * are dropped; domain names are kept only while the system is a domain member with the
 * Windows file service on. */
int TARVUserGetValidUserList2(const char *szList, char **ppOut, int *pcbOut, TARVGROUPDB *pGroupDb,
                              TARVUSERDB *pUserDb);
int TARVUserGetValidUserList(const char **rgszNames, char **ppOut, int *pcbOut);
int UserValidUserListExpand(const char **rgszNames, char **ppOut, int *pcbOut, TARVGROUPDB *pGroupDb,
                            TARVUSERDB *pUserDb);

/* Copies the two password hashes of the user's Samba line (cbBuf1 and cbBuf2 must be 33).
 * They are secrets: never log them. */
int TARVUserSmbHashGet(const char *szName, char *szBuf1, int cbBuf1, char *szBuf2, int cbBuf2);

/* The user database. Readers open the cache read-only; only the build and the rebuild
 * write it, with effective uid 0. */
TARVUSERDB *TARVUserDBOpen(void);
int UserDBOpenFiles(TARVUSERDB **ppDb, const char *szBase);
int TARVUserDBOpenFile(TARVUSERDB **ppDb, const char *szBase);
void TARVUserDBClose(TARVUSERDB *pDb);
int TARVUserDBRebuild(void);
int TARVUserDBCheckAndRebuild(TARVUSERDB **ppDb);
int TARVUserDBBuild(TARVUSERDB *pDb);
int UserDBGetLineBuild(TLIBBDB *pBdb, const char *szPath, const char *szSep);
int UserDBLDAPBuild(TLIBBDB *pNameDb);
int UserDbConfSyncTimeSet(TARVUSERDB *pDb);

/* TARVUserDomainListRefresh, the domain user list build, is declared in tarv/wins.h
 * (included above) beside the group list's. */

#ifdef __cplusplus
}
#endif

#endif
