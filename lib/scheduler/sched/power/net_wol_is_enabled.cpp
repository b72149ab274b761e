/*
 * Tells whether wake-on-LAN is on for an interface, provided the defaults file says the model
 * supports it.
 */
#include <cstdio>
#include <cstring>

#include "power_internal.h"
#include "tarv/error.h"
#include "tarv/file.h"

int TLIBNetWOLIsEnabled(const char *szIfName)
{
    if (szIfName == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    if (TLIBCFileCheckKeyValue(TARV_INFO_DEFAULTS, "support_wol", "yes", 0) != 1)
        return 0;
    char key[32];
    const int n = snprintf(key, sizeof(key), "%s%s", szIfName, "_wol_options");
    // A key cut short could name another setting, so it is not looked up.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(key))
        return 0;
    char value[32] = {};
    if (TLIBCFileGetKeyValue(TARV_INFO, key, value, sizeof(value), 0) <= 0)
        return 0;
    // Any value other than "d" counts as on: eth0_wol_options set to "g" gives 1.
    return strcmp(value, "d") != 0 ? 1 : 0;
}
