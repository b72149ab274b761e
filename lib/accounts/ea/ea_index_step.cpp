/*
 * Chooses which indexes hear of a rename or deletion, and splits off parent folders.
 */
#include "ea/index_hooks.h"
#include "ea_internal.h"

using tarv::ea::FileIndexOp;
using tarv::ea::MediaIndexOp;

void EAIndexStep(const char *dst, const char *src, const int *pIndex)
{
    const bool rename = src != nullptr;
    // A flag other than 1 skips its index; the media result is ignored, so the file index is still
    // told.
    if (pIndex == nullptr || pIndex[1] == 1)
        (void)tarv::ea::MediaIndexAdd(dst, src, rename ? MediaIndexOp::kRenameFile : MediaIndexOp::kDeleteDir);
    if (pIndex == nullptr || pIndex[0] == 1)
        tarv::ea::FileIndexAdd(dst, src, rename ? FileIndexOp::kRename : FileIndexOp::kDeleteDir);
}

std::string EAParentOf(const std::string &path)
{
    // A trailing slash counts as the last one: "/a/b/" gives "/a/b".
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
