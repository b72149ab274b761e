/*
 * Tells sections with a reserved name, matched in any letter case, from ordinary shares; a null
 * name is an error, not a share.
 */
#include <strings.h>

#include <initializer_list>

#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareSectionTypeGet(const char *szName)
{
    if (szName == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (const char *reserved : {"global", "home", "printers"}) {
        if (strcasecmp(szName, reserved) == 0)
            return TARV_SHARE_SECTION_RESERVED;
    }
    return TARV_SHARE_SECTION_SHARE;
}
