#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "boot/boot_backup.h"
#include "common/fd.h"
#include "common/log.h"
#include "tarv/proc.h"
#include "updater/boot_patch.h"
#include "updater/updater.h"

void TARVBootBackupClean(UPDT_RUN *run)
{
    const std::string backup = updt::BootBackupDir(*run);
    // The marker goes first, and for good: a removal cut off half-way must not leave a
    // backup that a later run takes for complete.
    const std::string marker = backup + "/" + updt::kBootBackupMarker;
    if (unlink(marker.c_str()) == 0) {
        tarv::UniqueFd dir(open(backup.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir || fsync(dir.get()) != 0) {
            TARV_LOG(LOG_ERR, "fail to remove %s [%d]", marker.c_str(), errno);
            return;
        }
    } else if (errno != ENOENT && errno != ENOTDIR) {
        TARV_LOG(LOG_ERR, "fail to remove %s [%d]", marker.c_str(), errno);
        return;
    }
    int r = TLIBCExec("/bin/rm", "-rf", backup.c_str(), nullptr, nullptr);
    if (r != 0)
        TARV_LOG(LOG_ERR, "fail to remove %s [%d]", backup.c_str(), r);
}
