// Takes one key out of the [global] section of the given configuration file.
// UpdateSmbConfMaxProtocol handles the lock and the share cache, while DropKey loads the section
// into a hash, edits it and writes it back. DropKey's result tells the caller whether the cache is
// out of date.
#define TARV_SOURCE_NAME "updater_lib"

#include <sys/file.h>
#include <syslog.h>

#include <cstring>

#include "common/error_keep.h"
#include "common/guard.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/lock.h"
#include "tarv/share.h"
#include "tarv/wins.h"
#include "updater/config_steps.h"

namespace {

constexpr const char *kKey = "max protocol";

// Gives 1 when the key was taken out and the section written back, 0 when the key was not there
// and the file stays untouched, -1 on failure.
int DropKey(const char *szPath)
{
    tarv::HashOwner hash(TLIBCSzHashAlloc(1024));
    if (hash.p == nullptr) {
        syslog(LOG_ERR, "%s:%d Failed to alloc hash, (%m)[0x%04X %s:%d]", "updater_lib", __LINE__, TLIBC_ERR_ARGS);
        return -1;
    }
    // A result of 0 is a failure too, so the section is not written back from a hash that got no
    // keys.
    if (TLIBCFileGetSection(szPath, "global", hash.addr()) <= 0) {
        syslog(LOG_ERR, "%s:%d TLIBCFileGetSection(%s, %s) fail (%m)[0x%04X %s:%d]", "updater_lib", __LINE__, szPath,
               "global", TLIBC_ERR_ARGS);
        return -1;
    }
    if (TLIBCSzHashGetValue(hash.p, kKey) == nullptr)
        return 0;
    if (TLIBCSzHashRemoveKey(hash.p, kKey) == nullptr) {
        syslog(LOG_ERR, "%s:%d Fail to TLIBCSzHashRemoveKey(%s) for [%s = %s][0x%04X %s:%d]", "updater_lib", __LINE__,
               kKey, "smb2", szPath, TLIBC_ERR_ARGS);
        return -1;
    }
    if (TLIBCFileSetSection(szPath, "global", "global", hash.p, "\t%s=%s\n") != 1) {
        syslog(LOG_ERR, "%s:%d TLIBCFileSetSection(%s, %s) fail [0x%04X %s:%d]", "updater_lib", __LINE__, szPath,
               "global", TLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}

}  // namespace

int UpdateSmbConfMaxProtocol(const char *szPath)
{
    if (szPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The live file is written under the share lock like every [global] writer, and the
    // share cache goes with the old [global]: the next share dump would bring the key back.
    const bool live = strcmp(szPath, TARV_WIN_SMB_CONF) == 0;
    // A path other than the live one is edited without the lock, and its change leaves the share
    // cache alone.
    if (live && TLIBCFileLock(TLIB_LOCK_SMB | LOCK_EX | LOCK_NB, 10) != 0) {
        syslog(LOG_ERR, "%s:%d lock smb.conf failed [0x%04X %s:%d]", "updater_lib", __LINE__, TLIBC_ERR_ARGS);
        return -1;
    }
    const int rc = DropKey(szPath);
    if (live) {
        // The cache goes before the lock is released, so the next lock holder does not find it
        // beside the new [global].
        tarv::ErrorKeep keep;
        if (rc == 1)
            remove(TARV_SHARE_DB_PATH);
        TLIBCFileUnlock(TLIB_LOCK_SMB);
    }
    return rc < 0 ? -1 : 0;
}
