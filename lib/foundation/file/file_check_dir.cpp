/*
 * Tells whether an absolute path leads to a directory, following links. A null, relative or
 * one-character path, "/" included, records an error and gives 0.
 */
#include <sys/stat.h>
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"

int TLIBCFileCheckDir(const char *path)
{
    if (path == nullptr || strlen(path) < 2 || path[0] != '/') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "Parameters error. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return 0;
    }
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}
