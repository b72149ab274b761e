#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include "common/log.h"
#include "file/rewrite.h"
#include "updater/config_steps.h"

// The package database of the old release describes packages the new system does not have.
int MigrateTruncateDpkgStatus(void)
{
    static const char kPath[] = "/var/lib/dpkg/status";
    // Emptied by an empty file in its place, created when missing.
    if (tarv::file::WriteWholeFile(kPath, "", 0644) != 0) {
        TARV_LOG(LOG_ERR, "Failed to truncate the file [%s] [%m]", kPath);
        return -1;
    }
    return 0;
}
