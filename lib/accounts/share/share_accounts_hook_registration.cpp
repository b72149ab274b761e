// Registers the share module's answers to the calls the modules below it make: the share
// a path lies in and its recycle bins for the index queues, the shares the copy button's
// destinations name for usbcopy.
#include <string>

#include "common/log.h"
#include "index/share_hooks.h"
#include "tarv/error.h"
#include "tarv/share.h"
#include "usbcopy/share_hooks.h"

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

int ShareGet(const char *szName, std::string *name, std::string *path)
{
    TARVSHARE *share = nullptr;
    if (TARVShareGet(szName, &share) != 0) {
        TARVShareFree(share);
        return -1;
    }
    const int rc = tarv::OrOutOfMemory(-1, [&] {
        if (name != nullptr)
            name->assign(share->szName != nullptr ? share->szName : "");
        if (path != nullptr)
            path->assign(share->szPath != nullptr ? share->szPath : "");
        return 0;
    });
    TARVShareFree(share);
    return rc;
}

constexpr tarv::index::ShareHooks kIndexHooks = {
    .shareOfPath = ShareOfPath,
    .isShareRecycle = TARVShareIsShareRecycle,
};

constexpr tarv::usbcopy::ShareHooks kUsbCopyHooks = {
    .shareGet = ShareGet,
};

[[maybe_unused]] const bool kRegistered = [] {
    tarv::index::SetShareHooks(&kIndexHooks);
    tarv::usbcopy::SetShareHooks(&kUsbCopyHooks);
    return true;
}();

}  // namespace
