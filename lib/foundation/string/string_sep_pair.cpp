/*
 * Splits a line at its first '=' and pushes the trimmed key and value as two list entries, so "a =
 * b=c" gives "a" and "b=c". An empty key is an error; an empty value is accepted.
 */
#include <cstdlib>
#include <cstring>

#include "tarv/error.h"
#include "tarv/str.h"

int TLIBCStrSepPair(const char *line, TLIBSZLIST **pList)
{
    if (line == nullptr || pList == nullptr || *pList == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (strchr(line, '=') == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char *copy = strdup(line);
    if (copy == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    char *value = strchr(copy, '=');
    *value++ = '\0';
    int ret = -1;
    if (TLIBCStrTrimSpace(copy, nullptr) <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
    } else {
        TLIBCStrTrimSpace(value, nullptr);
        // The value is pushed only after the key went in.
        if (TLIBCSzListPush(pList, copy) >= 0 && TLIBCSzListPush(pList, value) >= 0) {
            ret = 0;
        }
    }
    free(copy);
    return ret;
}
