/*
 * Writes a share type as its pair of "yes" and "no" texts.
 */
#include <cstdio>

#include "tarv/error.h"
#include "tarv/share.h"

int ShareFTypeSetToConf(int fType, char *szGuestOk, char *szWriteable, int cbGuestOk, int cbWriteable)
{
    // 4 bytes hold "yes" and its NUL, so neither text can be cut short.
    if (fType <= 0 || szGuestOk == nullptr || szWriteable == nullptr || cbGuestOk < 4 || cbWriteable < 4) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *guest, *writeable;
    // The order decides when several bits are set: NONE wins over RW, and RW over RO.
    if (fType & TARV_SHARE_FTYPE_NONE) {
        guest = "no";
        writeable = "no";
    } else if (fType & TARV_SHARE_FTYPE_RW) {
        guest = "yes";
        writeable = "yes";
    } else if (fType & TARV_SHARE_FTYPE_RO) {
        guest = "yes";
        writeable = "no";
    } else {
        TLIBC_ERR_SET(TLIB_ERR_SHARE_FTYPE);
        return -1;
    }
    snprintf(szGuestOk, static_cast<size_t>(cbGuestOk), "%s", guest);
    snprintf(szWriteable, static_cast<size_t>(cbWriteable), "%s", writeable);
    return 0;
}
