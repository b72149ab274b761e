/*
 * Turns the guest and writeable values into one share type by exact, case-sensitive comparison.
 */
#include <cstring>

#include "tarv/error.h"
#include "tarv/share.h"

int ShareFTypeGetFromConf(const char *szGuestOk, const char *szWriteable)
{
    if (szGuestOk == nullptr || szWriteable == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const bool guest = strcmp(szGuestOk, "yes") == 0;
    if (guest && strcmp(szWriteable, "yes") == 0)
        return TARV_SHARE_FTYPE_RW;
    if (guest && strcmp(szWriteable, "no") == 0)
        return TARV_SHARE_FTYPE_RO;
    if (strcmp(szGuestOk, "no") == 0 && strcmp(szWriteable, "no") == 0)
        return TARV_SHARE_FTYPE_NONE;
    // Guest "no" with writeable "yes" ends here, as does a spelling such as "Yes".
    TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
    return -1;
}
