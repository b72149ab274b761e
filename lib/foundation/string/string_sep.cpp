/*
 * Splits a string at each delimiter character, pushes the fields onto a list and returns their
 * count. Empty fields are kept: "a,,b" split at "," gives three, and an empty string gives one.
 */
#include <cstdlib>
#include <cstring>

#include "tarv/error.h"
#include "tarv/str.h"

int TLIBCStrSep(const char *str, const char *delims, TLIBSZLIST **pList)
{
    if (str == nullptr || delims == nullptr || pList == nullptr || *pList == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // strsep writes NULs into the text, so it works on a copy.
    char *copy = strdup(str);
    if (copy == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int count = 0;
    char *cursor = copy;
    while (cursor != nullptr) {
        const char *field = strsep(&cursor, delims);
        if (TLIBCSzListPush(pList, field) < 0) {
            count = -1;
            break;
        }
        ++count;
    }
    free(copy);
    return count;
}
