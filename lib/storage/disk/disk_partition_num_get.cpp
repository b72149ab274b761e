/*
 * Splits a device name into disk part and partition number: "sdb12" gives "sdb" and 12, while
 * "sdb" gives "sdb" and 0. A name that is empty or starts with 1 to 9 yields -1.
 */
#include <climits>
#include <cstring>

#include "tarv/disk.h"
#include "tarv/error.h"

int TARVDiskPartitionNumGet(const char *szName, char *szDisk, int cbDisk)
{
    if (szName == nullptr || szDisk == nullptr || cbDisk <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The disk part is everything before the first digit 1 to 9 ("sdc0" has no number).
    const size_t run = strcspn(szName, "123456789");
    if (run == 0)
        return -1;
    if (run >= static_cast<size_t>(cbDisk)) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    memcpy(szDisk, szName, run);
    szDisk[run] = '\0';
    long number = 0;
    // Zeros count once the number has begun, so "sda10" gives 10.
    for (const char *p = szName + run; *p >= '0' && *p <= '9'; ++p) {
        number = number * 10 + (*p - '0');
        if (number > INT_MAX) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
    }
    return static_cast<int>(number);
}
