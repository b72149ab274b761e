/*
 * Removes the first occurrence of old by replacing it with nothing.
 */
#include "tarv/str.h"

int TLIBCStrDelete(char *str, const char *old, char *dst, int cbDst)
{
    return TLIBCStrReplace(str, old, "", dst, cbDst);
}
