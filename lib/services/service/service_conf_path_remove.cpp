/*
 * Removes a file or a directory tree with rm -rf. A path that stat cannot reach counts as removed,
 * so callers may pass copies that were never made.
 */
#include <sys/stat.h>

#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/proc.h"

int ServiceConfPathRemove(const char *path)
{
    if (path == nullptr || *path == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    struct stat st;
    if (stat(path, &st) != 0)
        return 0;
    // Other kinds, such as devices and sockets, are left in place and still give 0.
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        return 0;
    const int rc = TLIBCExec("/bin/rm", "-rf", path, nullptr, nullptr);
    if (rc != 0) {
        // A removal that rm itself reports as failed leaves part of the tree behind.
        if (rc > 0)
            TLIBC_ERR_SET(TLIB_ERR_REMOVE);
        TARV_LOG(LOG_ERR, "Failed to rm -rf %s" TLIBC_ERR_FMT, path, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
