/*
 * Accepts four-part IPv4 text whose first part is 1 to 223 but not 127, and whose other parts are
 * at most 255.
 */
#include <cstdint>

#include "tarv/error.h"
#include "tarv/net.h"

int TLIBNetIsIPAddr(const char *szAddr)
{
    uint32_t v[4] = {0, 0, 0, 0};
    if (TLIBNetSepIP(szAddr, v) != 4)
        return 0;
    const int32_t first = static_cast<int32_t>(v[0]);
    if (first <= 0 || first == 127 || first > 223 || v[1] > 255 || v[2] > 255 || v[3] > 255) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_ADDRESS);
        return 0;
    }
    return 1;
}
