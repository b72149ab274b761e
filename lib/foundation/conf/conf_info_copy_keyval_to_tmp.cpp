#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/log.h"
#include "conf/conf_internal.h"
#include "file/rewrite.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"

namespace {

constexpr int kValueSize = 64;

int CopyToTmp(const char *key)
{
    std::string path, tmpName;
    if (!tarv::conf::TmpCopyPath(key, "", path) || !tarv::conf::TmpCopyPath(key, ".tmp", tmpName))
        return -1;

    char value[kValueSize] = {0};
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, key, value, sizeof(value), 0) <= 0)
        return -1;

    // "/tmp" is open to everyone: the copy is always a new file of the caller's, whose
    // temporary name nobody could have prepared, and the rename replaces whatever stands
    // at the copy's name itself.
    if (tarv::file::WriteWholeFile(path.c_str(), value, 0644, true, tmpName) != 0) {
        const int code = TLIBCErrGet();
        if (code == TLIB_ERR_OPEN)
            TARV_LOG(LOG_ERR, "failed to create/truncate file %s", tmpName.c_str());
        else if (code == TLIB_ERR_RENAME)
            TARV_LOG(LOG_ERR, "failed to rename %s to %s", tmpName.c_str(),
                     path.c_str());
        else
            TARV_LOG(LOG_ERR, "failed to write %s to file %s", value, tmpName.c_str());
        return -1;
    }
    return 0;
}

}  // namespace

int TLIBCINFOCopyKeyValueToTmp(const char *key)
{
    if (!TLIBC_CHECK_ARG(nullptr != key))
        return -1;
    try {
        return CopyToTmp(key);
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
}
