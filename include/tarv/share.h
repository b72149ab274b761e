/* Shared folders: the share record, its stored form, the share database cache of
 * "/usr/tarv/etc/smb.conf" and the share-name rules. */
#ifndef TARV_SHARE_H
#define TARV_SHARE_H

#include <stdint.h>
#include <stdio.h>

#include "tarv/bdb.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/mresult.h"
#include "tarv/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* TARV_SHARE_STATUS */
#define TARV_SHARE_STATUS_LOCKED          0x1   /* encrypted and not mounted (with 0x2) */
#define TARV_SHARE_STATUS_ENCRYPTED       0x2
#define TARV_SHARE_STATUS_AUTODECRYPT     0x4
#define TARV_SHARE_STATUS_BLOCKED         0x8   /* access blocked while the data moves */
#define TARV_SHARE_STATUS_SERVICE         0x10
#define TARV_SHARE_STATUS_MEDIAINDEX      0x20
#define TARV_SHARE_STATUS_FILEINDEX       0x40
#define TARV_SHARE_STATUS_EDIT_ACL        0x80
#define TARV_SHARE_STATUS_RECYCLE         0x100
#define TARV_SHARE_STATUS_RECYCLE_ADMIN   0x200
#define TARV_SHARE_STATUS_HIDE_UNREADABLE 0x400

/* TARV_SHARE_FTYPE: everyone access, written as "guest ok" / "writeable". */
#define TARV_SHARE_FTYPE_RO   1 /* yes / no */
#define TARV_SHARE_FTYPE_RW   2 /* yes / yes */
#define TARV_SHARE_FTYPE_NONE 4 /* no / no */

/* TARV_SHARE_FTP_DISABLE */
#define TARV_SHARE_FTP_DISABLE_LIST     0x1
#define TARV_SHARE_FTP_DISABLE_MODIFY   0x2
#define TARV_SHARE_FTP_DISABLE_DOWNLOAD 0x4

/* One share, one heap block: the record followed by its strings, copied downward from
 * the block's end (name last); an empty field points at the block's last byte. cbAlloc
 * and cbUsed count the block as it lies in memory. Freed with TARVShareFree. */
typedef struct _tag_TARVSHARE_ {
    char *szName;
    char *szComment;
    char *szPath;
    char *szDenyList;
    char *szRWList;
    char *szROList;
    int32_t fType;
    int32_t blBrowseable;
    int32_t ftpDisable;
    uint32_t status;
    int32_t cbAlloc;
    int32_t cbUsed;
    int32_t lenEncKey; /* 16 or 32 */
} TARVSHARE;

/* The stored form: 32-bit little-endian words {0, six string offsets counted from byte 4,
 * fType, blBrowseable, ftpDisable, status, total length, record length (52 + strings),
 * lenEncKey}, then the strings. Its length is the word at offset 44. */
typedef unsigned char TARVSHAREPACK;
#define TARV_SHARE_PACK_HEADER 56

TARVSHARE *TARVShareAlloc(const TARVSHARE *pTemplate);
void TARVShareFree(TARVSHARE *pShare);
TARVSHAREPACK *TARVShareDBPack(const TARVSHARE *pShare);
/* ppShare must hold NULL or a record of this module; it is grown when too small. The pack
 * is read as far as its own total-length word (offset 44) says; a pack that is not whole
 * and consistent within that length is refused (-1). */
int TARVShareDBUnPack(const TARVSHAREPACK *pPack, TARVSHARE **ppShare);
TARVSHARE *ShareAllocFromConf(const char *szName, TLIBSZHASH *pHash);
int ShareFTypeGetFromConf(const char *szGuestOk, const char *szWriteable);
int ShareFTypeSetToConf(int fType, char *szGuestOk, char *szWriteable, int cbGuestOk, int cbWriteable);
uint32_t TARVShareDefaultStatusGet(const char *szName);

/* 1 when the name may name a share, else 0. */
int BlTLIBIsShareName(const char *szName);

/* The share database cache. None of these functions takes a lock: callers hold
 * TLIB_LOCK_SMB around every use. A process whose effective uid is not 0 opens the cache
 * read-only; the build and the rebuild run with effective uid 0. */
#define TARV_SHARE_DB_PATH     "/tmp/.db.tarvshare.3827"
#define TARV_SHARE_DB_TMP_BASE "/tmp/.db.tarvshare.tmp"
#define TARV_SHARE_SMB_CONF    "/usr/tarv/etc/smb.conf"

typedef struct _tag_TARVSHAREDB_ {
    TLIBBDB *pBdb;
} TARVSHAREDB;

/* TARV_SHARE_SECTION_TYPE */
#define TARV_SHARE_SECTION_SHARE    0
#define TARV_SHARE_SECTION_RESERVED 1

/* TARV_SHARE_ENUM: filter bits of TARVShareDBEnumTypeMatched. */
#define TARV_SHARE_ENUM_INTERNAL  0x1
#define TARV_SHARE_ENUM_USB       0x2
#define TARV_SHARE_ENUM_ESATA     0x4
#define TARV_SHARE_ENUM_LOCKED    0x100
#define TARV_SHARE_ENUM_MOUNTED   0x200
#define TARV_SHARE_ENUM_ALL       0x307

typedef struct _tag_TARVSHAREDBENUMOPS_ {
    int (*init)(struct _tag_TARVSHAREDBENUMOPS_ *ops, void *arg);
    int (*filter)(struct _tag_TARVSHAREDBENUMOPS_ *ops, TARVSHARE *pShare, void *arg);
    void (*fini)(struct _tag_TARVSHAREDBENUMOPS_ *ops);
} TARVSHAREDBENUMOPS;

int TARVShareDBOpen(TARVSHAREDB **ppDb, const char *szPath);
TARVSHAREDB *TARVShareDBOpenDefault(void);
void TARVShareDBClose(TARVSHAREDB *pDb);
int TARVShareDBRebuild(void);
int TARVShareDBCheckAndRebuild(TARVSHAREDB **ppDb);
int TARVShareDBBuild(FILE *fp, TARVSHAREDB *pDb);
int ShareDBSetOne(TARVSHAREDB *pDb, TLIBSZLIST *pList, TLIBSZHASH *pHash, const char *szName, int secType);
void ShareDBSectionValueReset(TLIBSZLIST *pList, TLIBSZHASH *pHash, int secType);
int TARVShareParseSectionName(const char *szLine, char *szBuf, int cbBuf);
int TARVShareSectionTypeGet(const char *szName);
int TARVShareDBGet(TARVSHAREDB *pDb, const char *szName, TARVSHARE **ppShare);
/* Refuses reserved section names ("global", "home", "printers", any case) with 0x1200. */
int TARVShareDBSet(TARVSHAREDB *pDb, const char *szOldName, const TARVSHARE *pShare);
int TARVShareDBDelete(TARVSHAREDB *pDb, const char *szName);
/* Pass NULL and 0 to test existence only; a name that does not fit the buffer gives 0. */
int TARVShareDBCheckExists(TARVSHAREDB *pDb, const char *szKey, int cbKey, char *szBuf, int cbBuf);
int TARVShareDBCursorGet(TARVSHAREDB *pDb, TARVSHARE **ppShare);
int TARVShareDBEnumInternal(TARVSHAREDB *pDb, TLIBSZLIST **ppList, TARVSHAREDBENUMOPS *pOps, void *pInitArg,
                            void *pFilterArg);
/* The first share in key order whose path leads the attribute (type 1, a path) up to a
 * "/" or its end; no longest match. */
int TARVShareDBGetByAttrStr(TARVSHAREDB *pDb, const char *szShareAttr, int type, TARVSHARE **ppShare);

int TARVShareDBEnumTypeMatched(TARVSHARE *pShare, int bits);

/* Readers. Each takes TLIB_LOCK_SMB shared (5 seconds; a caller holding it already is
 * counted) around the default share database, and releases both on every path. */
int TARVShareEnum(TLIBSZLIST **ppList, int filter);
int ShareEnumTypeCallback(TARVSHAREDBENUMOPS *pOps, TARVSHARE *pShare, void *pArg);
/* *ppShare must be NULL or a record of this module: it is grown in place. */
int TARVShareGet(const char *szName, TARVSHARE **ppShare);
int TARVSharePathGet(const char *szName, char *szBuf, int cbBuf);
/* The root path of the volume a share path lies on (the forms TARVVolumePathParse
 * accepts). */
int TARVShareNamePathGet(const char *szSharePath, char *szVolPath, int sizeVolPath);
int TARVShareCheckFolderState(const char *szPath);
int TARVShareGetByAttrStr(const char *szShareAttr, int type, TARVSHARE **ppShare);
int TARVShareIsShareRecycle(const char *szPath);
int TARVShareFindexDBPathGet(const char *szName, char *szOutDBPath, int cbOutLen);
int TARVShareFindexQueuePathGet(const char *szName, char *szOutQuenePath, int cbOutLen);
int ShareIsUSBShare(const char *szName);
int ShareIsESATAShare(const char *szName);
int ShareNameReservedTypeGet(const char *szName);
int ShareMapIsExternalName(const char *szName, int *pClass);
int ShareNameIsEncryptFolder(const char *szName);
int ShareNameSupportKeyIsYes(const char *szKey);
/* Each class's answer is read once per process. */
int ShareNameServiceSupportGet(int serviceClass);
/* 0 not mapped, 1 mapped, 2 mapped and a share of that name exists (0x1300), -1 error.
 * A "guid" chain stops at a section seen before (0). *ppShare must be NULL or a record
 * of this module; it is replaced. */
int TARVShareMapGet(const char *szName, TARVSHARE **ppShare);
/* Writes or renames the map sections of an external share (no path, a USB or eSATA path,
 * or an external reserved name) from its smb.conf section: szName the current (old)
 * name, pShare the record with its new name (NULL allowed), szGuid the volume's guid
 * (NULL allowed). Other shares give 0 with nothing written. 0, or -1 (0x2000 when
 * smb.conf has no such section). */
int TARVShareMapSet(const char *szName, const TARVSHARE *pShare, const char *szGuid);
/* Action 1 makes the share's index database from the factory script and queues a
 * rebuild; any other action removes the database and the queue. 0, or -1 (0xD100 when
 * the file index is not supported; external shares are never indexed). */
int TARVShareFindexSet(int action, const char *szName);

/* Share encryption: the request of an encryption action, zeroed before use. */
typedef struct _tag_TARVSHAREENCINFO_ {
    char szShareName[492];    /* every action but 6 needs it */
    char szKeyFilePath[4095]; /* empty: "/usr/tarv/etc/.encrypt/<share name>" */
    char szEncPath[4095];     /* the encryption folder; empty: computed by action 6 */
    char szPassphrase[64];    /* never logged */
    int16_t lenKey;           /* 16 or 32 */
    int32_t keySource;        /* TARV_SHARE_ENC_KEYSRC */
    TARVSHARE *pShare;        /* optional: NULL reads the share by its name */
} TARVSHAREENCINFO;

/* TARV_SHARE_ENC_KEYSRC: how the pass phrase relates to the key file. */
#define TARV_SHARE_ENC_KEYSRC_AUTO       1 /* 2 when the share has status 0x4, else 3 */
#define TARV_SHARE_ENC_KEYSRC_PASSPHRASE 2 /* the key file holds the pass phrase */
#define TARV_SHARE_ENC_KEYSRC_VERIFIER   3 /* it holds the md5-crypt form of it */
#define TARV_SHARE_ENC_KEYSRC_READ       4 /* read the key text into the request */
#define TARV_SHARE_ENC_KEYSRC_IMPORT     5 /* the key file path names an exported key */
typedef int32_t TARV_SHARE_ENC_KEYSRC;

/* TARV_SHARE_ENC_ACTION */
#define TARV_SHARE_ENC_ACTION_LOCK         1
#define TARV_SHARE_ENC_ACTION_MOUNT        2
#define TARV_SHARE_ENC_ACTION_KEY_WRAP     3
#define TARV_SHARE_ENC_ACTION_KEY_VERIFY   4
#define TARV_SHARE_ENC_ACTION_KEY_EXPORT   5
#define TARV_SHARE_ENC_ACTION_PATH_GET     6
#define TARV_SHARE_ENC_ACTION_KEY_RENAME   7
#define TARV_SHARE_ENC_ACTION_DECRYPT_CLEAN 8
#define TARV_SHARE_ENC_ACTION_DELETE_CLEAN 9
typedef int32_t TARV_SHARE_ENC_ACTION;

/* The encryption folder of the request's share into szEncPath: "<parent>/@<base name>@"
 * of its path (/volume1/docs gives /volume1/@docs@). A folder already in the request
 * stays. 0, or -1: no share record (nothing recorded), a path without "/", or a folder
 * that does not fit (0x0100). */
int TARVShareEncryptionPathGet(TARVSHAREENCINFO *pRequest);

/* The key folder (mode 0700) with one key file per share, named after the share, and
 * its backups "<folder>/<share name>@<time>"; the export file of a share's key is the
 * prefix followed by the share name. */
#define TARV_SHARE_ENC_KEY_DIR       "/usr/tarv/etc/.encrypt"
#define TARV_SHARE_ENC_EXPORT_PREFIX "/tmp/.exportkey."

/* The hook record of the lock and mount actions ("share_encryption_action"), allocated
 * zeroed: the scripts' record, the result given to them as RESULT, the action, the
 * caller's request and the share path. */
typedef struct _tag_TARVSHAREENCPLUGIN_ {
    TARVPLUGIN plugin;
    int32_t result;
    int32_t action;
    TARVSHAREENCINFO *pRequest;
    char szSharePath[4095];
} TARVSHAREENCPLUGIN;

/* Carries out one action on the request's share (TARV_SHARE_ENC_ACTION): the error
 * record is cleared first; lock and mount run the hook scripts around them. A share name
 * that breaks the share-name rule, or is "." or "..", is refused (0x0D00). 0, or -1 with
 * the error record set (0x8000 for an unknown action). */
int TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION action, TARVSHAREENCINFO *pRequest);
/* Checks the request's pass phrase against the share's key file, or reads the key text
 * into it (key source 4). 0, or -1 (0x0D00, 0xA900 no key file to read, 0xA800 no key
 * text or no match). A missing key file for sources 2 and 3 is made with the pass phrase
 * (the wrap's result). */
int KeyVerify(TARVSHAREENCINFO *pRequest);
/* Writes the share's key file (or, for key source 5, its export file) from the request,
 * and keeps the key's backup. 0 or -1. */
int ShareEncryptKeyWrap(TARVSHAREENCINFO *pRequest);
/* The md5-crypt form of text with the share-encryption salt into buf. 0, or -1 (0x0D00,
 * 0x0100 when it does not fit). */
int ShareEncryptKeyHash(const char *szText, char *szBuf, int cbBuf);
/* The first entry "<name>@<rest>" of the folder whose name part equals the share name
 * ignoring case, into buf: 1 found, 0 none, -1 error. */
int ShareEncryptKeyFileFind(const char *szFolder, const char *szName, char *szBuf, int cbBuf);
/* Unmounts a mounted encrypted share and marks it locked (bit 0x1), storing it when the
 * request holds no record. 0 (also for a share not mounted), or -1 (0x2C00 when the share
 * path is still mounted afterwards). */
int ShareEncryptUnmountAndLock(TARVSHAREENCINFO *pRequest);
/* Removes the empty mount folder of a share; a folder that still holds files is moved to
 * a new name "<volume root>/<name>_XXXXXX", with an event and a notice to the
 * administrators. 0 or -1. */
int ShareEncryptMountPathClean(const char *szPath, const char *szName);
/* Runs the hook scripts of the record (4 before, 5 after) with SHARE_NAME, SHARE_PATH,
 * ENC_ACTION ("encrypt" for lock, "decrypt" for mount) and RESULT. 0 or -1. */
int ShareEncryptPluginRun(int type, TARVSHAREENCPLUGIN *pHook);
/* The nftw callback of the name check before an encryption: a file or folder whose name
 * is longer than 142 bytes logs its event, sets 0xC300 and stops the walk (1); else 0. */
struct stat;
struct FTW;
int ShareEncryptNameLengthCheck(const char *szPath, const struct stat *pStat, int typeflag, struct FTW *pFtw);

/* Writes smb.conf back from the database: the reserved sections as stored, then one
 * section per share, through "/usr/tarv/etc/smb.conf.tmp" (synced, the old owner and
 * mode kept, renamed into place), and records the new file's time in the database. A
 * record that smb.conf could not hold as it stands fails the dump and leaves smb.conf
 * unchanged. It takes no lock: callers hold TLIB_LOCK_SMB exclusively. */
int TARVShareDBDump(TARVSHAREDB *pDb);
/* Drops exact repeats from a comma list in place (the names then in the hash's order):
 * 1 done, 0 for an empty list, -1 error. */
int RemoveSameUsers(char *szUserList);

/* Share create and change. The hook record of one TARVShareSet call, allocated zeroed:
 * the scripts' record, the result given to them as RESULT, the share as it was (NULL
 * when creating; owned by the hook record) and the caller's new record. */
typedef struct _tag_TARVSHAREPLUGIN_ {
    TARVPLUGIN plugin;
    int32_t result;
    TARVSHARE *pOldShare;
    const TARVSHARE *pNewShare;
} TARVSHAREPLUGIN;

/* Creates pShare (szOldName NULL) or replaces the share stored under szOldName by it (a
 * different name renames it, a different path moves its folder: by a rename on the same
 * volume, else blocked and copied through the new volume's staging folder), keeping the
 * settings that name the share in step, with the "share_set" hook scripts before and
 * after. pShare's status gets the name's default bits. pCopyOpt is handed to the data
 * moves (NULL allowed). A failure before smb.conf is rewritten leaves the share as it
 * was. 0, or -1 with the error record set. This build gives 0xD900 to a request that
 * needs an encryption action: creating an encrypted share, turning encryption on or off,
 * and moving an encrypted share's folder. */
struct _tag_TARVCOPYOPT_; /* TARVCOPYOPT, the copy routines' options */
int TARVShareSet(const char *szOldName, TARVSHARE *pShare, struct _tag_TARVCOPYOPT_ *pCopyOpt);
/* 1 when the volume under the path is mounted and writable or is a USB or eSATA volume;
 * else 0 with the error record set (0x8300 not mounted, 0x8400 read-only). */
int ShareVolumeWritableCheck(const char *szPath);
/* Runs the hook scripts of the record (4 before, 5 after) with the shares' details. */
int ShareSetPluginRun(int type, TARVSHAREPLUGIN *pHook);
/* Frees the old record held by the hook record and the scripts' record. */
int ShareSetPluginExit(TARVSHAREPLUGIN *pHook);
/* Turns the write-bio of each RAID 5 or RAID 6 array of the path's space off (nothing on
 * models with "support_usb_volume"). 0 or -1. */
int ShareWriteBioCheckAndSet(const char *szPath);
/* Blocks a share while its data moves: bit 0x8 on pOldRecord, stored under szOldName,
 * smb.conf rewritten and file sharing reloaded. 0, or -1 when storing failed. */
int ShareSetForbidden(TARVSHAREDB *pDB, TARVSHARE *pOldRecord, const char *szOldName);
/* 1 when none of the bits 0x1, 0x2, 0x4, 0x8 is set. */
int ShareStatusIsNormal(uint32_t status);
/* 1 when those four bits are exactly 0x3 (encrypted and not mounted). */
int ShareStatusIsEncryptLocked(uint32_t status);
/* "normal", "other", "encrypt" or "decrypt" into buf. 0, or -1 (0x0D00, 0x0100). */
int ShareStatusTextGet(uint32_t status, char *szBuf, int cbBuf);

/* Recycle bins: each share's switch (0x100) and administrators-only switch (0x200); the
 * user homes' switch is "enable_homeshare_recyclebin" of "/etc/tarvinfo.conf". */
/* Turns the old global switch "cifs_recycle_bin_enabled" into the shares' switches and
 * removes it. 0, or -1 with the error record set (the key then stays). */
int TARVShareRecycleBinConfUpgrade(void);
/* on 1 turns the share's recycle bin on, any other value off; "home" (any case) is the
 * user homes. The share is stored even when the switch already stands so. 0 or -1. */
int TARVShareRecycleStatusSet(const char *szShare, int on);
/* on 1 limits the share's recycle bin to administrators, any other value lifts the limit;
 * stores only a change; "home" (any case) has no such switch (0). 0 or -1. */
int TARVShareRecycleAdminOnlySet(const char *szShare, int on);
/* "enable_homeshare_recyclebin" yes (on 1) or no: the system setter's result. */
int ShareHomeRecycleBinSet(int on);

/* Share delete. The hook record of one TARVShareDelete call, allocated zeroed: the
 * scripts' record, the per-share codes (the call's multi-result entries), the result given
 * to the scripts as RESULT, the number of shares, one record per share (NULL for a NULL or
 * empty name; a name not found has a record with its name and an empty path) and the
 * clean-data flag. */
typedef struct _tag_TARVSHAREDELPLUGIN_ {
    TARVPLUGIN plugin;
    int32_t *pErrors;
    int32_t result;
    int32_t nShares;
    TARVSHARE **ppShares;
    int32_t blCleanData;
} TARVSHAREDELPLUGIN;

/* Deletes the shares named by szNames[0 .. count-1] with what still points at them, with
 * the "share_delete" hook scripts before and after; cleanData 1 also removes their data
 * (parked under the volume's "@tmp" and removed in the background once smb.conf no longer
 * names them), any other value leaves it. *ppResult is an allocated multi-result record
 * (it may move): each entry ends 0 for a deleted share, else the share's error (0x2A00 not
 * done, 0x1400 not found, 0x0D00 a NULL or empty name, 0x2C00 a mount in the way).
 * 0 when some share was deleted and no hook step failed, else -1. */
int TARVShareDelete(const char *const *szNames, int count, int cleanData, TLIBMRESULT **ppResult);
/* Sets the scripts' variables of the record and runs them (4 before, 5 after). 0 or -1. */
int ShareDeletePluginArgSet(int type, TARVSHAREDELPLUGIN *pHook);

/* Share data moves: steps that meet at the staging folder "<volume>/@tmp/<base name of
 * the target>" on the target volume. TARV_SHARE_MOVE_STEP: */
#define TARV_SHARE_MOVE_TO_TMP      1 /* copy the data to the staging folder */
#define TARV_SHARE_MOVE_FROM_TMP    2 /* move the staged data to the target path */
#define TARV_SHARE_MOVE_THROUGH_TMP 3 /* 1 then 2, cleaning the staging folder when 2 fails */
#define TARV_SHARE_MOVE_TMP_CLEAN   4 /* remove the staging folder */
#define TARV_SHARE_MOVE_DIRECT      8 /* copy to the target on another volume, park and remove the source */
typedef int32_t TARV_SHARE_MOVE_STEP;

/* Runs a step, or the fixed pairs 3 and 8. Steps 1, 3 and 8 set the copy-ACL word of
 * the options (NULL allowed) to 1 and the move word to 0, and remove no source before a
 * complete copy: stopped at the first failing entry, not cancelled (0xA600) and checked
 * against the source (0x3B00). 0, or -1; an unknown step leaves the error record alone. */
int TARVShareMove(const char *szSrc, const char *szDst, TARV_SHARE_MOVE_STEP step, struct _tag_TARVCOPYOPT_ *pCopyOpt);
/* Step 1: a complete copy of src in the staging folder of dst (what an earlier attempt
 * left there is cleared first). The target volume must be writable (0x8300, 0x8400).
 * 0, or -1 with no staged copy left. */
int ShareMoveToTmp(const char *szSrc, const char *szDst, struct _tag_TARVCOPYOPT_ *pCopyOpt);
/* Parks a folder as "<volume root>/@tmp/<rest of the path>.<time>", its metadata along,
 * and gives that path in szBuf. 0, or -1 (0x0D00, 0x9A00, 0x2900, 0x8400, 0x3C00, 0x3A00;
 * 0x0100 when the path does not fit szBuf: then nothing moves). */
int TARVShareMove2Tmp(const char *szPath, char *szBuf, int cbBuf);
/* Step 2: the staged copy replaces whatever stands at dst and takes its metadata along;
 * src (the old folder) is then removed unless it names dst itself. 0, or -1. */
int ShareMoveFromTmp(const char *szSrc, const char *szDst);
/* Step 4: removes the staging folder of dst. 0, or -1. */
int ShareMoveTmpClean(const char *szDst);
/* The volume part of a path: its first component ("/volume1"), with the next one too when
 * the model has "support_usb_volume" ("/volumeUSB1/usbshare1"). 0, or -1 (0x0D00 a path
 * without that part, 0x0100 a buffer too small). */
int ShareMoveVolumePathGet(const char *szPath, char *szBuf, int cbBuf);
/* The text after the last "/". 0, or -1 (0x0D00, 0x0100). */
int ShareMoveBaseNameGet(const char *szPath, char *szBuf, int cbBuf);
/* Removes a folder and its metadata ("rm -Rf"). Only a folder strictly below a volume
 * root is touched; type bit 0x1, or any other path, leaves it alone. 1, or -1 for bad
 * arguments; a failed removal is logged with 0x0B00 and still gives 1. */
int SHAREIRemoveDir(const char *szPath, int type);
/* Makes the folder with mode; an existing folder stays with keepExisting, else it is made
 * anew. 0, or -1 (0x0D00, 0x3900, 0x2900, 0x3C00). */
int TARVShareSetDestFolder(const char *szPath, int keepExisting, int mode);

#ifdef __cplusplus
}
#endif

/* The owners of these records for C++ callers (tarv/owner.h); C sees none of this. */
#ifdef __cplusplus
#include "tarv/owner.h"
namespace tarv {
using ShareOwner = Owner<TARVSHARE, TARVShareFree>;
}  /* namespace tarv */
#endif

#endif
