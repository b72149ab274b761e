// Registers the share module's answers to the calls the modules below it make: the share
// a path lies in and its recycle bins for the index queues.
#include "common/log.h"
#include "index/share_hooks.h"
#include "tarv/error.h"
#include "tarv/share.h"

// Keeps this file in every program that links the library (see lib/CMakeLists.txt).
extern "C" const char TarvHooksShareAccounts = 0;

namespace {

bool ShareOfPath(const char *szPath, tarv::index::PathShare *out)
{
    TARVSHARE *share = nullptr;
    const bool found = TARVShareGetByAttrStr(szPath, 1, &share) == 0 && share != nullptr && share->szPath != nullptr;
    const bool copied = found && tarv::OrOutOfMemory(false, [&] {
        out->path = share->szPath;
        out->fileIndexed = (share->status & TARV_SHARE_STATUS_FILEINDEX) != 0;
        out->mediaIndexed = (share->status & TARV_SHARE_STATUS_MEDIAINDEX) != 0;
        return true;
    });
    TARVShareFree(share);
    return copied;
}

constexpr tarv::index::ShareHooks kIndexHooks = {
    .shareOfPath = ShareOfPath,
    .isShareRecycle = TARVShareIsShareRecycle,
};

[[maybe_unused]] const bool kRegistered = [] {
    tarv::index::SetShareHooks(&kIndexHooks);
    return true;
}();

}  // namespace
