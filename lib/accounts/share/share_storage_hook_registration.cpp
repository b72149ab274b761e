// Registers share's answers to the calls volume makes about the shares on external disks.
#include <string>

#include "common/log.h"
#include "tarv/share.h"
#include "volume/share_hooks.h"

// Keeps this file in every program that links the library (see lib/CMakeLists.txt).
extern "C" const char TarvHooksShareStorage = 0;

namespace {

// The share's name and path out of a record TARVShareGet or TARVShareMapGet filled.
int NamePathTake(int result, TARVSHARE *share, std::string *name, std::string *path)
{
    return tarv::OrOutOfMemory(-1, [&] {
        if (result >= 0 && share != nullptr) {
            name->assign(share->szName != nullptr ? share->szName : "");
            path->assign(share->szPath != nullptr ? share->szPath : "");
        }
        TARVShareFree(share);
        return result;
    });
}

constexpr tarv::volume::ShareHooks kVolumeHooks = {
    .esataShareEnum = [](TLIBSZLIST **pList) { return TARVShareEnum(pList, TARV_SHARE_ENUM_ESATA); },
    .shareNamePathGet =
        [](const char *szName, std::string *name, std::string *path) {
            TARVSHARE *share = nullptr;
            const int r = TARVShareGet(szName, &share);
            return NamePathTake(r, share, name, path);
        },
    .shareMapNamePathGet =
        [](const char *szKey, std::string *name, std::string *path) {
            TARVSHARE *share = nullptr;
            const int r = TARVShareMapGet(szKey, &share);
            const bool found = r >= 1 && share != nullptr;
            const int taken = NamePathTake(found ? 1 : (r < 0 ? r : 0), share, name, path);
            return taken;
        },
};

[[maybe_unused]] const bool kRegistered = [] {
    tarv::volume::SetShareHooks(&kVolumeHooks);
    return true;
}();

}  // namespace
