/*
 * Tells by name, ignoring case, whether a re-partitioning must leave a partition alone; null
 * counts as not fixed.
 */
#include <strings.h>

#include <initializer_list>

#include "updater/flash_patch.h"

int UPDTIsFixedPartition(const char *szName)
{
    if (szName == nullptr)
        return 0;
    for (const char *fixed : {"tarvcfg", "vendor", "RedBoot Config", "FIS Directory"})
        if (strcasecmp(szName, fixed) == 0)
            return 1;
    return 0;
}
