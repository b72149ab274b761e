/*
 * Reports whether the "UTC" key of the clock file holds "true" in any letter case; TARVZoneSet
 * stores its daylight flag under that key.
 */
#include <strings.h>
#include <syslog.h>

#include "tarv/file.h"
#include "tarv/time.h"

int TARVZoneIsDayLightSaving(int *pFlag)
{
    if (pFlag == nullptr) {
        syslog(LOG_ERR, "%s: parameter error", __func__);
        return -1;
    }
    *pFlag = 0;
    char value[64];
    // The flag is already 0 here, so a missing or empty value returns -1 with *pFlag at 0.
    if (TLIBCFileGetKeyValue(TARV_CLOCK_CONF, "UTC", value, sizeof(value), 0) <= 0) {
        syslog(LOG_ERR, "%s: fail to get UTC", __func__);
        return -1;
    }
    *pFlag = strcasecmp(value, "true") == 0 ? 1 : 0;
    return 0;
}
