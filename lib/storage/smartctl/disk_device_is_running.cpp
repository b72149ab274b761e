/*
 * Asks sysfs whether a disk's state is "running"; a null path, a missing file or an unreadable one
 * counts as not running.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include "tarv/smartctl.h"

int DiskDeviceIsRunning(const char *szDevPath)
{
    // Skips five characters for "/dev/", so "/dev/sda" gives sda; a shorter path leaves no name.
    if (szDevPath == nullptr || strlen(szDevPath) <= 5)
        return 0;
    char path[4096];
    int n = snprintf(path, sizeof(path), "/sys/block/%s/device/state", szDevPath + 5);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path))
        return 0;
    std::unique_ptr<FILE, int (*)(FILE *)> fp(fopen(path, "re"), fclose);
    if (!fp)
        return 0;
    char line[256];
    if (fgets(line, sizeof(line), fp.get()) == nullptr)
        return 0;
    return strncmp(line, "running", 7) == 0 ? 1 : 0;
}
