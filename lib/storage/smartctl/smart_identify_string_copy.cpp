/*
 * Turns a fixed-width identify field, whose characters are stored swapped in pairs, into a trimmed
 * C string. szDst needs room for length characters plus the NUL, and a null or empty source gives
 * an empty string.
 */
#include <algorithm>
#include <cctype>
#include <cstring>

#include "tarv/smartctl.h"

void SmartIdentifyStringCopy(char *szDst, const char *src, int length)
{
    if (szDst == nullptr)
        return;
    szDst[0] = '\0';
    if (src == nullptr || length <= 0)
        return;
    char field[64];
    // Fields longer than 64 bytes are cut to that size.
    int n = std::min(length, static_cast<int>(sizeof(field)));
    memcpy(field, src, static_cast<size_t>(n));
    // "BADC" becomes "ABCD", and an odd last byte stays in place. This must precede the padding
    // search, since swapping moves the padding too.
    for (int i = 0; i + 1 < n; i += 2)
        std::swap(field[i], field[i + 1]);
    // Some disks pad with NUL bytes instead of blanks.
    int end = static_cast<int>(std::find(field, field + n, '\0') - field);
    int start = 0;
    while (start < end && isspace(static_cast<unsigned char>(field[start])))
        ++start;
    // An all-blank field leaves start equal to end, which gives an empty string.
    while (end > start && isspace(static_cast<unsigned char>(field[end - 1])))
        --end;
    memcpy(szDst, field + start, static_cast<size_t>(end - start));
    szDst[end - start] = '\0';
}
