#include <sys/file.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "tarv/net.h"

namespace {

// The name becomes part of a file path: only a plain interface name is taken.
bool IsInterfaceName(const char *name)
{
    const size_t len = strlen(name);
    return len > 0 && len <= 15 && strchr(name, '/') == nullptr && strcmp(name, ".") != 0 &&
           strcmp(name, "..") != 0;
}

// An ifcfg file without the key is given "BOOTPROTO=static", under the lock writers
// take; a file that does not exist is never created for the name.
void AddStaticBootProto(const char *path)
{
    if (TLIBCFileLock(TLIB_LOCK_HOST | LOCK_EX | LOCK_NB, 5) < 0) {
        syslog(LOG_ERR, "%s(%d) TLIBCFileLock failed.", "BlTARVLnxIsDHCP", __LINE__);
        return;
    }
    struct stat st;
    char value[16] = "";
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode) &&
        TLIBCFileGetKeyValue(path, "BOOTPROTO", value, sizeof(value), 0) == 0 &&
        TLIBCErrGet() == TLIB_ERR_NOT_FOUND &&
        TLIBCFileSetKeyValue(path, "BOOTPROTO", "static", "%s=%s\n") < 0)
        syslog(LOG_ERR, "%s(%d) TLIBCFileSetKeyValue(%s, BOOTPROTO, static) failed.(%X)", "BlTARVLnxIsDHCP",
               __LINE__, path, TLIBCErrGet());
    TLIBCFileUnlock(TLIB_LOCK_HOST);
}

}  // namespace

int BlTARVLnxIsDHCP(const char *name)
{
    if (name == nullptr || !IsInterfaceName(name)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    char path[128];
    snprintf(path, sizeof(path), TARV_NET_IFCFG_FORMAT, name);
    if (TLIBCFileLock(TLIB_LOCK_HOST | LOCK_SH | LOCK_NB, 5) < 0) {
        syslog(LOG_ERR, "%s(%d) TLIBCFileLock failed.", "BlTARVLnxIsDHCP", __LINE__);
        return 0;
    }
    char value[16] = "";
    const int ret = TLIBCFileGetKeyValue(path, "BOOTPROTO", value, sizeof(value), 0);
    const bool missing = ret == 0 && TLIBCErrGet() == TLIB_ERR_NOT_FOUND;
    TLIBCFileUnlock(TLIB_LOCK_HOST);
    if (ret > 0)
        return strcmp(value, "dhcp") == 0 ? 1 : 0;
    syslog(LOG_ERR, "%s(%d) Get BOOTPROTO failed.(%X)", "BlTARVLnxIsDHCP", __LINE__, TLIBCErrGet());
    if (missing)
        AddStaticBootProto(path);
    return 0;
}
