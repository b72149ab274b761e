/*
 * Returns the bytes an unprivileged user can still write on the file system holding a path, or 0
 * on failure.
 */
#include <sys/statfs.h>
#include <syslog.h>

#include "tarv/fs.h"

uint64_t TARVFSGetFSAvailSize(const char *szPath)
{
    if (szPath == nullptr) {
        syslog(LOG_ERR, "%s(%d)bad parameter", "TARVFSGetFSAvailSize", __LINE__);
        return 0;
    }
    struct statfs st{};
    if (statfs(szPath, &st) != 0)
        return 0;
    // Both factors are widened first so the product is formed in 64 bits.
    return static_cast<uint64_t>(st.f_bsize) * static_cast<uint64_t>(st.f_bavail);
}
