/* The platform layer: kernel interfaces of the appliance that a stock kernel lacks.
 *
 * Every use of the board control device, of the disk command ioctls and of the
 * expansion-port hosts' GPIO files goes through the table below; nothing else in the
 * library issues those calls. The default table calls the real kernel. A test (or a
 * program on other hardware) installs its own table with TARVPlatformSet.
 *
 * Entries are added at the end as further interfaces are needed; a caller that fills a
 * table should start from TARVPlatformDefaultGet() or zero it, so that entries it does
 * not know keep their defaults. */
#ifndef TARV_PLATFORM_H
#define TARV_PLATFORM_H

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <time.h>
#include <sys/types.h>
#include <sys/utsname.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The extended file status (tarv/file_stat.h), which the platform's status calls fill.
 * What a status call fills: */
#define TARVST_STAT_BASIC   0x1        /* the status record st */
#define TARVST_STAT_ATTR    0x2        /* the attribute word */
#define TARVST_STAT_CRTIME  0x8        /* the creation time */
#define TARVST_IS_CASELESS  0x10000000 /* look the path up ignoring case */

/* Bits of the attribute word. */
#define TARVST_ATTR_ARCHIVE 0x2
#define TARVST_ATTR_HIDDEN  0x4
#define TARVST_ATTR_SYSTEM  0x8

/* The extended status. It never leaves the process, so it holds the native status
 * record. A creation time whose seconds are 0 or -1 is absent; the status functions
 * then store the earliest of the other times in its place. Zero it before a call. */
typedef struct _tag_TARVSTAT_ {
    struct stat st;
    struct timespec crtime;
    uint32_t attr; /* TARVST_ATTR_*; 0 where the file system keeps none */
} TARVSTAT;

struct mdu_array_info_s; /* mdu_array_info_t, <linux/raid/md_u.h> */
struct mtd_info_user; /* <mtd/mtd-user.h> */
struct stat;
struct statfs;

typedef struct _tag_TARV_PLATFORM_ {
    /* The board control device ("/dev/tarvbios"): open(2) and ioctl(2) on it. The
     * descriptor returned is closed with close(2), so a replacement must hand out a
     * real descriptor (of "/dev/null", say). On failure -1 with errno set. */
    int (*boardOpen)(const char *path, int flags);
    int (*boardIoctl)(int fd, unsigned long request, void *arg);

    /* The disk command ioctls on an open disk device: HDIO_DRIVE_CMD, HDIO_GET_IDENTITY,
     * SG_IO and SCSI_IOCTL_SEND_COMMAND. Result and errno as ioctl(2). */
    int (*diskIoctl)(int fd, unsigned long request, void *arg);

    /* An expansion-port host's GPIO file ("tarv_pm_gpio"): one write of a command text
     * (0 or -1), and one read of the file's text into buf, NUL-terminated and cut to
     * size - 1 bytes (the byte count, or -1). errno is set on failure. */
    int (*eboxGpioWrite)(const char *path, const char *text);
    ssize_t (*eboxGpioRead)(const char *path, char *buf, size_t size);

    /* The extended status calls: by path following links, of an open descriptor, by path
     * not following a final link. They fill only what the TARVST_* flags ask for, and
     * look the path up ignoring case with TARVST_IS_CASELESS. 0, or -1 with errno set.
     * A stock kernel has no such calls: the defaults use statx (the creation time where
     * the file system keeps one, else 0) and leave the attribute word 0. */
    int (*fileStat)(const char *path, int flags, struct _tag_TARVSTAT_ *st);
    int (*fileFStat)(int fd, int flags, struct _tag_TARVSTAT_ *st);
    int (*fileLStat)(const char *path, int flags, struct _tag_TARVSTAT_ *st);
    /* File times: utimensat(2), with a null path the times of the open descriptor dirfd
     * itself (futimens(3), which every kernel takes; AT_EMPTY_PATH only from 5.8), and the
     * platform's call that sets a creation time (the default fails with ENOSYS, as a stock
     * kernel cannot set one). */
    int (*fileUtimensat)(int dirfd, const char *path, const struct timespec *times, int flags);
    int (*fileCrtimeSet)(const char *path, const struct timespec *crtime);

    /* The running kernel's names, as uname(2): the BIOS flash tool and its module are
     * chosen by the machine name and the release. 0, or -1 with errno set. */
    int (*systemUname)(struct utsname *names);

    /* md arrays: opening an array device read-only for a query (a descriptor closed
     * with close(2), or -1 with errno set), and the requests on it. ENODEV from a
     * request means the array is not running. Each gives 0, or -1 with errno set.
     *   mdArrayInfo: the md driver's array information (GET_ARRAY_INFO);
     *   mdSize: the device size in bytes (BLKGETSIZE64);
     *   mdStatus: the platform's status word (0 normal, 1 degraded, 2 crashed);
     *   mdSyncStatus: the platform's resync triple {under way, done, total};
     *   mdDeviceNumbers: the major and minor number of the open device. */
    int (*mdOpen)(const char *path);
    int (*mdArrayInfo)(int fd, struct mdu_array_info_s *info);
    int (*mdSize)(int fd, unsigned long long *bytes);
    int (*mdStatus)(int fd, int *status);
    int (*mdSyncStatus)(int fd, unsigned long long sync[3]);
    int (*mdDeviceNumbers)(int fd, unsigned int *major, unsigned int *minor);
    /* The kernel's time zone: minutes west of UTC, with no daylight-saving correction
     * (settimeofday(2) with a zone and no time). The kernel keeps one zone for the whole
     * machine. 0, or -1 with errno set. */
    int (*timeZoneSet)(int minutesWest);

    /* Raw flash (MTD) devices: opening a device for a request (a descriptor closed with
     * close(2), or -1 with errno set), and the requests on it, each 0 or -1 with errno:
     *   mtdLayoutGet: the fixed layout of "/dev/mtd0" as 8 pairs {partition size, data
     *     length} in bytes (request 0x80044D1A);
     *   mtdFormat: formats "/dev/mtd0" into that many erase units (0x40044D18);
     *   mtdPartition: re-partitions "/dev/mtd0" from 8 sizes in erase units (0x40044D19);
     *   mtdInfoGet: a device's size, erase size ... (MEMGETINFO). */
    int (*mtdOpen)(const char *path, int flags);
    int (*mtdLayoutGet)(int fd, unsigned int layout[16]);
    int (*mtdFormat)(int fd, unsigned int units);
    int (*mtdPartition)(int fd, const unsigned int units[8]);
    int (*mtdInfoGet)(int fd, struct mtd_info_user *info);
    /* Network interface queries on an IPv4 datagram socket: SIOCGIFFLAGS, SIOCGIFVLAN
     * (the real device of a VLAN interface), SIOCGIFHWADDR, SIOCGIFADDR and SIOCGIFNETMASK,
     * with the argument ioctl(2) takes for each. Result and errno as ioctl(2). */
    int (*netIfIoctl)(int fd, unsigned long request, void *arg);

    /* DOS attributes: the platform kernel's file-control commands on an open descriptor,
     * fcntl(fd, command, arg) with 0x201 (clear the archive bit), 0x202 (archive), 0x203
     * (hidden) and 0x204 (system); and its system call 403 with a path and a command. A
     * stock kernel has neither: the fcntl default answers EINVAL there, and the call's
     * default fails with ENOSYS without issuing an unknown system call. 0 or -1 with errno. */
    int (*fileDosAttrFcntl)(int fd, int command, long arg);
    int (*fileDosAttrPathSet)(const char *path, int command);
    /* Native extended attributes. The platform kernel takes names without a namespace
     * prefix ("com.apple.FinderInfo") and offers an HFS+ file's resource fork as the file
     * "<file>/rsrc". The defaults are listxattr(2), getxattr(2) and setxattr(2) (a stock
     * kernel stores only prefixed names such as "user.x" and answers EOPNOTSUPP to others),
     * and stat(2) and open(2) of the fork path. Results and errno as those calls; the
     * fork's descriptor is closed with close(2), so it must be a real one. */
    ssize_t (*xattrList)(const char *path, char *list, size_t size);
    ssize_t (*xattrGet)(const char *path, const char *name, void *value, size_t size);
    int (*xattrSet)(const char *path, const char *name, const void *value, size_t size, int flags);
    int (*xattrForkStat)(const char *forkPath, struct stat *st);
    int (*xattrForkOpen)(const char *forkPath, int flags, mode_t mode);
    /* The file system holding a path, as statfs(2): its f_type is the magic that tells the
     * file system (FAT, HFS+ ... that this kernel may lack). 0, or -1 with errno set. */
    int (*fsStatfs)(const char *path, struct statfs *st);
    /* The platform kernel's system call 413 on a path with two numbers, used on each
     * folder a share create makes (path, -1, 2). A stock kernel has none: the default
     * fails with ENOSYS without issuing an unknown system call. The result of the call,
     * or -1 with errno set. */
    int (*shareFolderCall)(const char *path, int arg1, int arg2);
    /* The clock of the library's fixed pauses and of the limits counted against them: the
     * monotonic time (clock_gettime(2) with CLOCK_MONOTONIC; 0, or -1 with errno set), and
     * one pause of that many microseconds (nanosleep(2): 0, or -1 with errno EINTR when a
     * signal ended it early, as sleep(3) and usleep(3) end). A replacement may let the time
     * pass without waiting, as long as the two stay consistent: a limit then passes after
     * the pauses that fill it. */
    int (*clockMonotonic)(struct timespec *now);
    int (*clockPause)(unsigned long long microseconds);
} TARV_PLATFORM;

/* The table in force; never NULL. */
const TARV_PLATFORM *TARVPlatformGet(void);

/* The table that calls the real kernel. */
const TARV_PLATFORM *TARVPlatformDefaultGet(void);

/* Installs a copy of the given table; its NULL entries take the defaults. NULL puts the
 * default table back. */
void TARVPlatformSet(const TARV_PLATFORM *platform);

#ifdef __cplusplus
}
#endif

#endif
