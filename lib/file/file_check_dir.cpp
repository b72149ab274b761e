/*
 * Tells whether an absolute path names a directory, following symbolic links.
 */
#include <sys/stat.h>
#include <syslog.h>

#include <cstring>

#include "tarv/error.h"
#include "tarv/file.h"

int TLIBCFileCheckDir(const char *path)
{
    // The length test also refuses "/" itself, as a bad parameter.
    if (path == nullptr || strlen(path) < 2 || path[0] != '/') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        syslog(LOG_ERR, "%s:%d Parameters error. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, TLIBC_ERR_ARGS);
        return 0;
    }
    struct stat st;
    // A failed stat gives 0 without setting the error record.
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}
