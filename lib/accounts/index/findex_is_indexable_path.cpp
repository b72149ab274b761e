/*
 * Accepts only paths inside a numbered volume that contain none of the names kept out of the
 * index.
 */
#include <cctype>
#include <cstring>
#include <initializer_list>

#include "tarv/index.h"

int FindexIsIndexablePath(const char *szAbsPath)
{
    if (szAbsPath == nullptr)
        return 0;
    constexpr char kVolume[] = "/volume";
    const size_t lead = sizeof kVolume - 1;
    if (strncmp(szAbsPath, kVolume, lead) != 0 || !isdigit(static_cast<unsigned char>(szAbsPath[lead])))
        return 0;
    size_t at = lead;
    // In "/volume12/a" the scan starts at 7 and stops at the slash at 9.
    while (isdigit(static_cast<unsigned char>(szAbsPath[at])))
        ++at;
    // "/volume<n>/" and at least one character of a path inside.
    if (szAbsPath[at] != '/' || szAbsPath[at + 1] == '\0')
        return 0;
    // The search covers the whole path, so "/volume1/a/@eaDir/b" is refused as well.
    for (const char *skip : {"/@eaDir", "/" TARV_FINDEX_DB_NAME, "/" TARV_FINDEX_QUEUE_NAME, "/.TARVQDKDB", "/.DS_Store"})
        if (strstr(szAbsPath, skip) != nullptr)
            return 0;
    return 1;
}
