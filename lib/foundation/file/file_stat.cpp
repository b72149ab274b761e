/*
 * Fills a TARVSTAT through the platform's status calls, by path or by descriptor, and derives a
 * creation time where the file system keeps none. Most public calls settle link following and the
 * caseless flag, then meet in StatWithCreateTime. TLIBCFileCreateTimeGet calls the platform
 * directly instead, so that it can reuse times the caller already has.
 */
#include <syslog.h>

#include <cerrno>
#include <cstddef>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file_stat.h"
#include "tarv/platform.h"

namespace {

// Nanoseconds are ignored, so a time within the first second of 1970 counts as absent too.
bool Absent(const timespec &t) { return t.tv_sec == 0 || t.tv_sec == -1; }

bool Earlier(const timespec &a, const timespec &b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

const timespec &Min(const timespec &a, const timespec &b) { return Earlier(b, a) ? b : a; }

// Where a file system keeps no creation time, the file cannot be younger than the
// earliest time it does keep; an absent access time does not count.
timespec FallbackCreateTime(const struct stat &st)
{
    // With access 300, modification 200 and change 250 the result is 200. With access 0 the
    // minimum is 0, which is absent, so the line below picks 200 from the other two.
    const timespec &earliest = Min(Min(st.st_atim, st.st_mtim), st.st_ctim);
    if (!Absent(earliest))
        return earliest;
    return Min(st.st_mtim, st.st_ctim);
}

// One of the platform's status calls, by path or by descriptor.
struct Target {
    // A null path selects the descriptor, and follow then has no effect.
    const char *path;
    int fd;
    bool follow;
};

int PlatformCall(const Target &t, int flags, TARVSTAT *st)
{
    const TARV_PLATFORM *p = TARVPlatformGet();
    if (t.path == nullptr)
        return p->fileFStat(t.fd, flags, st);
    return t.follow ? p->fileStat(t.path, flags, st) : p->fileLStat(t.path, flags, st);
}

// The platform call with the creation time completed from the other times when the
// file system keeps none. errno stays as the failing call left it.
int StatWithCreateTime(const Target &t, int flags, TARVSTAT *st)
{
    if (PlatformCall(t, flags, st) != 0) {
        // Setting the error code may disturb errno, so it is saved and put back around it.
        int saved = errno;
        TLIBC_ERR_SET(TLIB_ERR_READ);
        errno = saved;
        return -1;
    }
    if (!(flags & TARVST_STAT_CRTIME) || !Absent(st->crtime))
        return 0;
    const struct stat *times = &st->st;
    TARVSTAT basic{};
    // Without TARVST_STAT_BASIC the caller's st cannot be relied on for the other times. They are
    // fetched into a local struct, so that of the caller's result only crtime changes.
    if (!(flags & TARVST_STAT_BASIC)) {
        // The caseless flag is carried over, or the second lookup could miss a path the first one
        // found.
        if (PlatformCall(t, TARVST_STAT_BASIC | (flags & TARVST_IS_CASELESS), &basic) != 0) {
            int saved = errno;
            TLIBC_ERR_SET(TLIB_ERR_READ);
            errno = saved;
            return -1;
        }
        times = &basic.st;
    }
    st->crtime = FallbackCreateTime(*times);
    return 0;
}

int StatByPath(const char *szFilePath, int flags, TARVSTAT *pSt, bool follow, bool caseless)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szFilePath) || !TLIBC_CHECK_ARG(((void *)0) != pSt))
        return -1;
    // The caseless entry points add the flag themselves; the plain ones refuse it as a bad
    // argument.
    if (caseless)
        flags |= TARVST_IS_CASELESS;
    else if (!TLIBC_CHECK_ARG(!(flags & TARVST_IS_CASELESS)))
        return -1;
    return StatWithCreateTime(Target{szFilePath, -1, follow}, flags, pSt);
}

}  // namespace

int TLIBCFileStat(const char *szFilePath, int flags, TARVSTAT *pSt)
{
    return StatByPath(szFilePath, flags, pSt, true, false);
}

int TLIBCFileLStat(const char *szFilePath, int flags, TARVSTAT *pSt)
{
    return StatByPath(szFilePath, flags, pSt, false, false);
}

int TLIBCFileStatCaseless(const char *szFilePath, int flags, TARVSTAT *pSt)
{
    return StatByPath(szFilePath, flags, pSt, true, true);
}

int TLIBCFileLStatCaseless(const char *szFilePath, int flags, TARVSTAT *pSt)
{
    return StatByPath(szFilePath, flags, pSt, false, true);
}

int TLIBCFileFStat(int fd, int flags, TARVSTAT *pSt)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pSt))
        return -1;
    // A descriptor has no path to look up.
    if (flags & TARVST_IS_CASELESS) {
        TARV_LOG(LOG_ERR, "Invaild Argument (%s)=[%d]\n",
                 "!(flags & TARVST_IS_CASELESS)", 0);
        TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
        return -1;
    }
    return StatWithCreateTime(Target{nullptr, fd, true}, flags, pSt);
}

int TLIBCFileCreateTimeGet(const char *szFilePath, const TARVSTAT *pKnown, int blCaseless,
                           struct timespec *pTimeSpec)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szFilePath) || !TLIBC_CHECK_ARG(NULL != pTimeSpec))
        return -1;
    int flags = TARVST_STAT_CRTIME;
    if (blCaseless)
        flags |= TARVST_IS_CASELESS;
    // The fallback needs the basic times, so they are requested in the same call unless the caller
    // brought them.
    if (pKnown == nullptr)
        flags |= TARVST_STAT_BASIC;
    TARVSTAT own{};
    // This call follows links, so pKnown has to describe the link's target for the fallback to
    // fit.
    if (PlatformCall(Target{szFilePath, -1, true}, flags, &own) != 0) {
        int saved = errno;
        TLIBC_ERR_SET(TLIB_ERR_READ);
        errno = saved;
        return -1;
    }
    *pTimeSpec = Absent(own.crtime) ? FallbackCreateTime(pKnown != nullptr ? pKnown->st : own.st) : own.crtime;
    return 0;
}
