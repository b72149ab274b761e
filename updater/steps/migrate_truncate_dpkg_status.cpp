#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include "common/log.h"
#include "updater/config_steps.h"

// The package database of the old release describes packages the new system does not have.
int MigrateTruncateDpkgStatus(void)
{
    static const char kPath[] = "/var/lib/dpkg/status";
    const int fd = open(kPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        TARV_LOG(LOG_ERR, "Failed to truncate the file [%s] [%m]", kPath);
        return -1;
    }
    close(fd);
    return 0;
}
