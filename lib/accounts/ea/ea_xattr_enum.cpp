/*
 * Collects a file's extended attribute names into a string list, asking the platform first for
 * their total size and then for the names. One entry point takes a path; the other turns a
 * descriptor into its "/proc" name, so both run the same routine.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/log.h"
#include "ea_internal.h"
#include "tarv/ea.h"
#include "tarv/error.h"
#include "tarv/platform.h"

namespace {

int Enum(const char *szPath, TLIBSZLIST **ppList)
{
    const TARV_PLATFORM *platform = TARVPlatformGet();
    const ssize_t size = platform->xattrList(szPath, nullptr, 0);
    // No attributes and a missing file both count as success, with the list emptied.
    if (size == 0 || (size < 0 && (errno == ENOENT || errno == ENODATA))) {
        TLIBCSzListReset(*ppList);
        return 0;
    }
    if (size < 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return -1;
    }
    std::vector<char> names;
    try {
        // The spare zero byte ends the last name even if it came unterminated, so strlen() stays
        // inside the buffer.
        names.assign(static_cast<size_t>(size) + 1, '\0');
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    const ssize_t got = platform->xattrList(szPath, names.data(), static_cast<size_t>(size));
    if (got < 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return -1;
    }
    // Names lie back to back, each with its zero byte: "user.a" and "user.b" start at 0 and 7, and
    // the loop ends at 14.
    for (ssize_t at = 0; at < got;) {
        const char *name = names.data() + at;
        const size_t len = strlen(name);
        if (len > 0 && TLIBCSzListPush(ppList, name) < 0)
            return -1;
        at += static_cast<ssize_t>(len) + 1;
    }
    return 0;
}

}  // namespace

int TARVEAXattrEnum(const char *szPath, TLIBSZLIST **ppList)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szPath) || !TLIBC_CHECK_ARG(((void *)0) != ppList) ||
        !TLIBC_CHECK_ARG(NULL != *ppList))
        return -1;
    return Enum(szPath, ppList);
}

int EAXattrEnumFd(int fd, TLIBSZLIST **ppList)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != ppList) || !TLIBC_CHECK_ARG(NULL != *ppList))
        return -1;
    char self[32];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return Enum(self, ppList);
}
