// The partition-to-device table of the RedBoot layout and its look-up.
#include <strings.h>
#include <syslog.h>

#include "flash_internal.h"

// Only the pointer is kept, so the table must stay valid for as long as the run looks up devices.
void UPDTMtdDeviceTableSet(UPDT_RUN *run, const UPDT_MTD_DEVICE *table)
{
    if (run != nullptr)
        run->mtdDevices = table;
}

const char *SzUPDTGetDeviceByName(UPDT_RUN *run, const char *szName)
{
    if (run == nullptr || szName == nullptr) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        return nullptr;
    }
    // A row with a null name ends the table. A run with no table skips the loop, so every name is
    // unknown to it.
    for (const UPDT_MTD_DEVICE *row = run->mtdDevices; row != nullptr && row->szName != nullptr; ++row)
        if (strcasecmp(row->szName, szName) == 0)
            return row->szDevice;
    syslog(LOG_ERR, "%s(%d): unknown partition name [%s]", __func__, __LINE__, szName);
    return nullptr;
}
