#include <cstdint>
#include <initializer_list>

#include "tarv/error.h"
#include "tarv/net.h"

int TLIBNetCalMask(int v1, int v2, int v3, int v4)
{
    uint32_t word = 0;
    for (int v : {v1, v2, v3, v4}) {
        // The unsigned cast turns a negative value into a large one, so one comparison rejects
        // both sides.
        if (static_cast<unsigned>(v) >= 256) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_ADDRESS);
            return 0;
        }
        word = (word << 8) | static_cast<uint32_t>(v);
    }
    int prefix = 0;
    while (prefix < 32 && (word & (0x80000000u >> prefix)) != 0)
        ++prefix;
    // Every bit after the leading ones must be zero.
    if (prefix < 32 && (word << prefix) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_ADDRESS);
        return 0;
    }
    return prefix;
}
