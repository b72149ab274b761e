/*
 * Returns the next non-empty field, cutting the caller's text in place and moving *pCursor, which
 * becomes null at the end.
 */
#include <cstring>

#include "tarv/str.h"

char *TLIBCStrTokR(char **pCursor, const char *delims)
{
    if (pCursor == nullptr || delims == nullptr) {
        return nullptr;
    }
    while (*pCursor != nullptr) {
        char *field = strsep(pCursor, delims);
        if (*field != '\0') {
            return field;
        }
    }
    return nullptr;
}
