/*
 * Checks that text is a netmask with its one bits in front and rewrites it in place as plain
 * decimal: 0xff.255.0.0 becomes 255.255.0.0. The buffer must therefore be writable.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tarv/error.h"
#include "tarv/net.h"

int TLIBNetIsIPMask(char *szMask)
{
    uint32_t v[4] = {0, 0, 0, 0};
    if (TLIBNetSepIP(szMask, v) != 4)
        return 0;
    if (TLIBNetCalMask(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                       static_cast<int>(v[3])) == 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_ADDRESS);
        return 0;
    }
    // Each part prints in no more characters than it was written with.
    std::snprintf(szMask, std::strlen(szMask) + 1, "%d.%d.%d.%d", static_cast<int>(v[0]), static_cast<int>(v[1]),
                  static_cast<int>(v[2]), static_cast<int>(v[3]));
    return 1;
}
