// The platform table in force and the default entries that call the real kernel.
#ifndef TARV_LIB_PLATFORM_INTERNAL_H
#define TARV_LIB_PLATFORM_INTERNAL_H

#include "tarv/platform.h"

namespace tarv {

// Adds O_CLOEXEC to the caller's flags, so the descriptor does not survive an exec.
int PlatformBoardOpen(const char *path, int flags);
int PlatformBoardIoctl(int fd, unsigned long request, void *arg);
int PlatformDiskIoctl(int fd, unsigned long request, void *arg);
// Returns 0 only when the file was opened, emptied, fully written and closed without error; a null
// argument gives EINVAL.
int PlatformEboxGpioWrite(const char *path, const char *text);
// Reads until end of file or size - 1 bytes, then adds a NUL that the returned count leaves out: a
// size of 16 yields at most 15 characters.
ssize_t PlatformEboxGpioRead(const char *path, char *buf, size_t size);
// The flags select which parts of st are filled; the others keep their old contents. A final
// symlink is followed.
int PlatformFileStat(const char *path, int flags, TARVSTAT *st);
// Rejects TARVST_IS_CASELESS with EINVAL, since a descriptor has no name to look up.
int PlatformFileFStat(int fd, int flags, TARVSTAT *st);
// Like PlatformFileStat, but describes a final symlink itself.
int PlatformFileLStat(const char *path, int flags, TARVSTAT *st);
// A null path sets the times of dirfd itself, and flags must then be 0.
int PlatformFileUtimensat(int dirfd, const char *path, const struct timespec *times, int flags);
// Fails with ENOSYS and changes nothing, so callers need to cope without a creation time.
int PlatformFileCrtimeSet(const char *path, const struct timespec *crtime);
int PlatformSystemUname(struct utsname *names);
int PlatformMdOpen(const char *path);
int PlatformMdArrayInfo(int fd, struct mdu_array_info_s *info);
int PlatformMdSize(int fd, unsigned long long *bytes);
int PlatformMdStatus(int fd, int *status);
int PlatformMdSyncStatus(int fd, unsigned long long sync[3]);
int PlatformMdDeviceNumbers(int fd, unsigned int *major, unsigned int *minor);
// Passes no time to settimeofday, so only the kernel's time zone is set.
int PlatformTimeZoneSet(int minutesWest);
int PlatformMtdOpen(const char *path, int flags);
int PlatformMtdLayoutGet(int fd, unsigned int layout[16]);
int PlatformMtdFormat(int fd, unsigned int units);
int PlatformMtdPartition(int fd, const unsigned int units[8]);
int PlatformMtdInfoGet(int fd, struct mtd_info_user *info);
int PlatformNetIfIoctl(int fd, unsigned long request, void *arg);
int PlatformFileDosAttrFcntl(int fd, int command, long arg);
// Fails with ENOSYS whatever the arguments.
int PlatformFileDosAttrPathSet(const char *path, int command);
ssize_t PlatformXattrList(const char *path, char *list, size_t size);
ssize_t PlatformXattrGet(const char *path, const char *name, void *value, size_t size);
int PlatformXattrSet(const char *path, const char *name, const void *value, size_t size, int flags);
int PlatformXattrForkStat(const char *forkPath, struct stat *st);
int PlatformXattrForkOpen(const char *forkPath, int flags, mode_t mode);
int PlatformFsStatfs(const char *path, struct statfs *st);
int PlatformShareFolderCall(const char *path, int arg1, int arg2);
int PlatformClockMonotonic(struct timespec *now);
// Splits the length for nanosleep: 1500000 becomes 1 second and 500000000 nanoseconds. Returns -1
// when a signal cuts the pause short, and the time left is not reported.
int PlatformClockPause(unsigned long long microseconds);

}  // namespace tarv

// Function addresses only, so that both tables are set before any code runs.
#define TARV_PLATFORM_DEFAULTS                                                          \
    {                                                                                   \
        &tarv::PlatformBoardOpen, &tarv::PlatformBoardIoctl, &tarv::PlatformDiskIoctl,  \
            &tarv::PlatformEboxGpioWrite, &tarv::PlatformEboxGpioRead,                  \
            &tarv::PlatformFileStat, &tarv::PlatformFileFStat, &tarv::PlatformFileLStat, \
            &tarv::PlatformFileUtimensat, &tarv::PlatformFileCrtimeSet,                 \
            &tarv::PlatformSystemUname, &tarv::PlatformMdOpen, &tarv::PlatformMdArrayInfo, \
            &tarv::PlatformMdSize, &tarv::PlatformMdStatus, &tarv::PlatformMdSyncStatus, \
            &tarv::PlatformMdDeviceNumbers, &tarv::PlatformTimeZoneSet,                 \
            &tarv::PlatformMtdOpen, &tarv::PlatformMtdLayoutGet, &tarv::PlatformMtdFormat, \
            &tarv::PlatformMtdPartition, &tarv::PlatformMtdInfoGet,                     \
            &tarv::PlatformNetIfIoctl,                                                  \
            &tarv::PlatformFileDosAttrFcntl, &tarv::PlatformFileDosAttrPathSet,         \
            &tarv::PlatformXattrList, &tarv::PlatformXattrGet, &tarv::PlatformXattrSet, \
            &tarv::PlatformXattrForkStat, &tarv::PlatformXattrForkOpen,                 \
            &tarv::PlatformFsStatfs,                                                    \
            &tarv::PlatformShareFolderCall,                                             \
            &tarv::PlatformClockMonotonic, &tarv::PlatformClockPause,                   \
    }

// The initialiser above fills the table by position, so a new entry must be put at the place of
// its field in TARV_PLATFORM; two neighbours of the same type could be swapped without a compile
// error.
extern TARV_PLATFORM g_tarvPlatform;

#endif
