/*
 * Finds a partition's index in a FIS table by name, ignoring case. The first match wins; bad
 * parameters and an unknown name both give -1.
 */
#include <strings.h>
#include <syslog.h>

#include "flash_internal.h"

int GetIdxByName(const char *szName, const UPDT_FIS_ENTRY *parts, int count)
{
    if (szName == nullptr || parts == nullptr || count <= 0) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        return -1;
    }
    for (int i = 0; i < count; ++i)
        if (strcasecmp(updt::flash::FisName(parts[i]).c_str(), szName) == 0)
            return i;
    syslog(LOG_ERR, "%s(%d): unknown partition name [%s]", __func__, __LINE__, szName);
    return -1;
}
