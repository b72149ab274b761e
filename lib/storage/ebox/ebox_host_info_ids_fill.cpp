/*
 * Takes the host number and directory from an entry name: host12 gives hostNo 12 and a directory
 * ending in host12/.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ebox_internal.h"

int EBoxHostInfoIdsFill(const char *szEntry, EBOX_HOST_INFO *pInfo)
{
    if (szEntry == nullptr || pInfo == nullptr || strncmp(szEntry, "host", 4) != 0)
        return 0;
    char *end = nullptr;
    // strtol sets errno only on failure, so an old value must be cleared first.
    errno = 0;
    long number = strtol(szEntry + 4, &end, 10);
    if (end == szEntry + 4 || *end != '\0' || errno != 0 || number < 0 || number > 0xFFFFFF)
        return 0;
    int n = snprintf(pInfo->szHostDir, sizeof(pInfo->szHostDir), EBOX_SCSI_HOST_DIR "%s/", szEntry);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(pInfo->szHostDir))
        return 0;
    pInfo->hostNo = static_cast<int>(number);
    pInfo->unitSeq = 1;
    return 1;
}
