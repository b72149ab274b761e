/*
 * Reports whether a host directory's information file has tarv_device_list, on supported boards
 * only. The directory must end in a slash.
 */
#include <cstdio>

#include "ebox_internal.h"

int EBoxHostIsPM(const char *szHostDir)
{
    if (szHostDir == nullptr || !TARVEBoxIsSupport())
        return 0;
    char path[EBOX_PATH_MAX];
    int n = snprintf(path, sizeof(path), "%s%s", szHostDir, EBOX_INFO_FILE);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path))
        return 0;
    char list[128];
    return EBoxInfoKeyGet("tarv_device_list", path, list, sizeof(list));
}
