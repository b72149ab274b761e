/*
 * Tells whether board commands go over the serial port: 1 only when supportuart2 is exactly "yes".
 */
#include <cstring>

#include "power_internal.h"
#include "tarv/file.h"

int BoardIsSupportUart2(void)
{
    // The lookup runs once; later calls reuse its answer until the process ends.
    static int answer = [] {
        char value[512] = {};
        if (TLIBCFileGetKeyValue(TARV_INFO_DEFAULTS, "supportuart2", value, sizeof(value), 0) <= 0)
            return 0;
        return strcmp(value, "yes") == 0 ? 1 : 0;
    }();
    return answer;
}
