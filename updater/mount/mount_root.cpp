/*
 * Mounts a device at a path by running mkdir and mount, and leaves things alone when that device
 * is already mounted there. MountDiskSystem looks up the system partition's device and passes it
 * to UPDTMountRoot with the fixed mount point, turning the status into a bool.
 */
#include <syslog.h>

#include <cstring>
#include <string>

#include "common/log.h"
#include "common/shell_quote.h"
#include "libconfigupdate/execute.h"
#include "mount/mount.h"
#include "tarv/disk.h"
#include "tarv/fs.h"
#include "updater/updater.h"

namespace {

// The exit-status byte of the program, or -1 when it did not exit by itself.
int ExitByte(const std::vector<std::string> &argv)
{
    // The joined text has no quoting; the arguments themselves travel separately in spec.argv.
    std::string command;
    for (const auto &a : argv)
        command += (command.empty() ? "" : " ") + a;
    tarv::proc::RunSpec spec;
    spec.argv = argv;
    return updt::RunBounded(spec, command).StatusOrFail();
}

}  // namespace

int UPDTMountRoot(const char *device, const char *mountPath)
{
    if (device == nullptr || mountPath == nullptr)
        return -1;
    int r = ExitByte({"/bin/mkdir", "-p", mountPath});
    // mkdir -p succeeds on an existing directory; errno says nothing about the command.
    if (r != 0) {
        TARV_LOG(LOG_ERR, "fail to make directory :%s", mountPath);
        return r;
    }

    FS_INFO *info = nullptr;
    // The device name has to match as well: another device found for the path does not count as
    // mounted, and the mount is still tried.
    if (FSInfoGet(mountPath, &info) >= 0 && info != nullptr && strcmp(info->szDevice, device) == 0) {
        TARV_LOG(LOG_ERR, "already mounted. dev=%s, path=%s", device, mountPath);
        FSInfoFree(info);
        return 0;
    }
    FSInfoFree(info);

    r = ExitByte({"/bin/mount", device, mountPath});
    if (r != 0) {
        TARV_LOG(LOG_ERR, "mount root partition failed. devPath=%s, path=%s", device,
                 mountPath);
        return r;
    }
    return 0;
}

namespace updt {

bool MountDiskSystem()
{
    char device[32];
    // The order matters: device is uninitialised until the lookup succeeds, and the short circuit
    // keeps UPDTMountRoot from reading it after a failure.
    if (TARVDiskSysDevicePathGet(device, sizeof(device)) != 0 || UPDTMountRoot(device, UPDT_ROOT_MOUNT) != 0) {
        TARV_LOG(LOG_ERR, "fail to mount root partition at %s", UPDT_ROOT_MOUNT);
        return false;
    }
    return true;
}

}  // namespace updt
