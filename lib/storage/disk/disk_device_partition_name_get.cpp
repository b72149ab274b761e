/*
 * Builds a partition's device name by putting the partition number after the disk's name, which
 * may come with or without "/dev/": "/dev/sda" and 3 give "sda3". Names starting with "tarvboot"
 * are refused.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/error.h"

int TARVDiskDevicePartitionNameGet(const char *szDisk, int partNo, char *szBuf, int cbBuf)
{
    if (cbBuf <= 0 || szBuf == nullptr || szDisk == nullptr || partNo < 1) {
        TARV_LOG(LOG_ERR, "out put szPartitionPath can not be NULL and path length can't be zero");
        return -1;
    }
    const char *disk = strncmp(szDisk, "/dev/", 5) == 0 ? szDisk + 5 : szDisk;
    char name[32];
    snprintf(name, sizeof(name), "%s", disk);
    if (strncmp(name, "tarvboot", 8) == 0) {
        TARV_LOG(LOG_ERR, "we don't generate tarvboot partition name here");
        return -1;
    }
    // snprintf returns the length the whole text needs, so n >= cbBuf means it was cut; "sda3"
    // needs 5 bytes.
    const int n = snprintf(szBuf, static_cast<size_t>(cbBuf), "%s%d", name, partNo);
    if (n < 0 || n >= cbBuf) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    return 0;
}
