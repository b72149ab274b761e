#include <sys/wait.h>
#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/shell_quote.h"
#include "mount/mount.h"
#include "tarv/disk.h"
#include "tarv/fs.h"
#include "updater/updater.h"

namespace {

int ExitByte(const std::string &cmd)
{
    int status = system(cmd.c_str());
    if (status < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace

int UPDTMountRoot(const char *device, const char *mountPath)
{
    if (device == nullptr || mountPath == nullptr)
        return -1;
    int r = ExitByte("/bin/mkdir -p " + tarv::ShellQuote(mountPath) + " > /dev/null 2>&1");
    // mkdir -p succeeds on an existing directory; errno says nothing about the command.
    if (r != 0) {
        syslog(LOG_ERR, "%s:%d fail to make directory :%s", __FILE_NAME__, __LINE__, mountPath);
        return r;
    }

    FS_INFO *info = nullptr;
    if (FSInfoGet(mountPath, &info) >= 0 && info != nullptr && strcmp(info->szDevice, device) == 0) {
        syslog(LOG_ERR, "%s:%d already mounted. dev=%s, path=%s", __FILE_NAME__, __LINE__, device, mountPath);
        FSInfoFree(info);
        return 0;
    }
    FSInfoFree(info);

    r = ExitByte("/bin/mount " + tarv::ShellQuote(device) + " " + tarv::ShellQuote(mountPath));
    if (r != 0) {
        syslog(LOG_ERR, "%s:%d mount root partition failed. devPath=%s, path=%s", __FILE_NAME__, __LINE__, device,
               mountPath);
        return r;
    }
    return 0;
}

namespace updt {

bool MountDiskSystem()
{
    char device[32];
    if (TARVDiskSysDevicePathGet(device, sizeof(device)) != 0 || UPDTMountRoot(device, UPDT_ROOT_MOUNT) != 0) {
        syslog(LOG_ERR, "%s:%d fail to mount root partition at %s", __FILE_NAME__, __LINE__, UPDT_ROOT_MOUNT);
        return false;
    }
    return true;
}

}  // namespace updt
