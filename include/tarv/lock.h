/* Named file locks: advisory flock locks on fixed files under "/tmp/lock/", one bit
 * each, counted per process so that nested code may take a lock its caller holds. */
#ifndef TARV_LOCK_H
#define TARV_LOCK_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One row of the process's lock table. */
typedef struct _tag_TLIBLOCKENTRY_ {
    FILE *fp;         /* the lock file, open while this process holds the lock */
    const char *path; /* the lock file's path */
    uint32_t bit;     /* the lock's bit in masks; 0 ends the table */
    int32_t refCount; /* how many times this process holds it */
    int32_t heldOp;   /* the flock operation it was taken with */
} TLIBLOCKENTRY;

#define TLIB_LOCK_PW            0x10
#define TLIB_LOCK_GR            0x20
#define TLIB_LOCK_SMB           0x40
#define TLIB_LOCK_RC            0x80
#define TLIB_LOCK_HOST          0x100
#define TLIB_LOCK_EXPORTS       0x200
#define TLIB_LOCK_NW            0x400
#define TLIB_LOCK_TARVINFO      0x800
#define TLIB_LOCK_APPLE         0x1000
#define TLIB_LOCK_SNMP          0x2000
#define TLIB_LOCK_WIN           0x4000
#define TLIB_LOCK_TAPEBKP       0x8000
#define TLIB_LOCK_CONNECT       0x10000
#define TLIB_LOCK_USBIDMAP      0x20000
#define TLIB_LOCK_DUSERUID      0x40000
#define TLIB_LOCK_DUSERGID      0x80000
#define TLIB_LOCK_FSTAB         0x100000
#define TLIB_LOCK_HOTSWAP       0x200000
#define TLIB_LOCK_SPACE         0x400000
#define TLIB_LOCK_TTYS1         0x800000
#define TLIB_LOCK_SRVMGR        0x1000000
#define TLIB_LOCK_TARVMOUNT     0x2000000
#define TLIB_LOCK_LUNBKPTASK    0x4000000
#define TLIB_LOCK_LUNBKP_ENV    0x8000000
#define TLIB_LOCK_PKG           0x10000000
#define TLIB_LOCK_FTP_CURRLOG   0x20000000
#define TLIB_LOCK_SSHD_REFERNCE 0x40000000
#define TLIB_LOCK_SFTP_CURRLOG  ((int)0x80000000u)

/* Takes every lock whose bit is in maskOp & ~0xF with the flock operation maskOp & 0xF
 * (LOCK_SH 1 or LOCK_EX 2, LOCK_NB 4 added), trying every 50 ms for timeoutSec seconds
 * (once for 0, never for a negative timeout). The wait is always bounded: a blocking
 * form is tried without blocking like the non-blocking one. Returns 0 when all are held;
 * -1 with 0x0400 when they were not obtained in time, or at once when a lock this process
 * holds shared is asked exclusively; -1 with the directory check's code; -1 with 0x0D00
 * for a bad operation.
 * On failure the call holds nothing it took and earlier counts are as they were. */
int TLIBCFileLock(int maskOp, int timeoutSec);

/* Releases one reference of every lock of the mask this process holds; the last one
 * unlocks and closes the file. 0, or -1 with 0x0500 (unlock) or 0x0B00 (close). */
int TLIBCFileUnlock(int mask);

/* Makes sure "/tmp/lock" is a directory owned by root and not writable by group or
 * others (creating it mode 0755 when missing; else -1 with 0x0C00) and that every lock
 * file is a regular file (creating the missing ones; else -1 with 0x0900). 0 when so. */
int TLIBCFileLockCheckDir(void);

/* Forgets every lock and closes its file, for a child right after fork: the parent's
 * locks stay in force. 0, or -1 with 0x0B00 when a close failed. */
int TLIBCFileLockCloseAll(void);

#ifdef __cplusplus
}
#endif

#endif
