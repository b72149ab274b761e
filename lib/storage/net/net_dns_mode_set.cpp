/*
 * Stores the DNS mode, accepting only the exact lower-case words static and auto, then applies it
 * at once through TLIBNetDNSUpdate.
 */
#include <cstring>

#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/net.h"

int TLIBNetDNSModeSet(const char *szMode)
{
    if (!TLIBC_CHECK_ARG(nullptr != szMode))
        return -1;
    if (std::strcmp(szMode, "static") != 0 && std::strcmp(szMode, "auto") != 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (TLIBCINFOSetKeyValue("dns_mode", szMode) != 0)
        return -1;
    return TLIBNetDNSUpdate() < 0 ? -1 : 0;
}
