/*
 * Reports whether an interface belongs to a bridge by looking for its brport entry in sysfs.
 */
#include <unistd.h>

#include <cstdio>

#include "tarv/net.h"

int TLIBNetIsBridgePort(const char *name)
{
    if (name == nullptr)
        return 0;
    char path[256];
    const int len = snprintf(path, sizeof(path), "/sys/class/net/%s/brport", name);
    // A cut path could name something else, so it counts as no.
    if (len < 0 || static_cast<size_t>(len) >= sizeof(path))
        return 0;
    return access(path, R_OK) == 0 ? 1 : 0;
}
