/*
 * Passes one path change on to the media and file indexes, and cuts the last component off a path.
 */
#include "ea_internal.h"
#include "tarv/index.h"

namespace {
constexpr int kOpRename = 4;
constexpr int kMediaDeleteFolder = 7;
constexpr int kFileDeleteFolder = 6;
}  // namespace

void EAIndexStep(const char *dst, const char *src, const int *pIndex)
{
    const bool rename = src != nullptr;
    // A null pIndex selects both indexes; otherwise slot 1 gates this one and slot 0 the file
    // index.
    if (pIndex == nullptr || pIndex[1] == 1)
        (void)TARVIndexIndexAdd(dst, src, rename ? kOpRename : kMediaDeleteFolder);
    if (pIndex == nullptr || pIndex[0] == 1)
        TARVIndexFindexAdd(dst, src, rename ? kOpRename : kFileDeleteFolder);
}

std::string EAParentOf(const std::string &path)
{
    // "/a/b" gives "/a", "/a" gives "/", and a path without a slash gives an empty string.
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
