/*
 * Finds the number of LAN ports, trying the kernel tunable first, then the maxlanport key, and
 * settling for 1.
 */
#include <cstdio>
#include <cstdlib>

#include "common/guard.h"
#include "power_internal.h"
#include "tarv/file.h"

int EupLanPortCountGet(void)
{
    if (FILE *fp = fopen(TARV_NETIF_NUM_TUNABLE, "re")) {
        int n = 0;
        const int got = fscanf(fp, "%d", &n);
        fclose(fp);
        if (got == 1 && n > 0)
            return n;
    }
    char value[16] = {};
    // Text that does not start with a number gives 0, which TARVModifyEupStatus treats as an
    // error.
    if (TLIBCFileGetKeyValue(TARV_INFO_DEFAULTS, "maxlanport", value, sizeof(value), 0) > 0)
        return atoi(value);
    return 1;
}
