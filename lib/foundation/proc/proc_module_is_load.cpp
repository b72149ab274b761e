/*
 * Answers whether a kernel module is present by looking for its directory under /sys/module: 1
 * when it is there, 0 when it is not, -1 with the error set when neither can be told.
 */
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "tarv/error.h"
#include "tarv/proc.h"

int TLIBCProcModuleIsLoad(const char *name)
{
    if (name == nullptr || *name == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string path = std::string("/sys/module/") + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return 0;
        TLIBC_ERR_SET(TLIB_ERR_STAT);
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_DIR);
        return -1;
    }
    return 1;
}
