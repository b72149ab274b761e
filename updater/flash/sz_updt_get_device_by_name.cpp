// The partition-to-device table of the RedBoot layout and its look-up.
#include <strings.h>
#include <syslog.h>

#include "flash_internal.h"

namespace {
const UPDT_MTD_DEVICE *g_table = nullptr;
}

void UPDTMtdDeviceTableSet(const UPDT_MTD_DEVICE *table) { g_table = table; }

const char *SzUPDTGetDeviceByName(const char *szName)
{
    if (szName == nullptr) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        return nullptr;
    }
    for (const UPDT_MTD_DEVICE *row = g_table; row != nullptr && row->szName != nullptr; ++row)
        if (strcasecmp(row->szName, szName) == 0)
            return row->szDevice;
    syslog(LOG_ERR, "%s(%d): unknown partition name [%s]", __func__, __LINE__, szName);
    return nullptr;
}
