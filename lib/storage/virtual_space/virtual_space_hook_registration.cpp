// Registers virtual_space's answers to the calls space makes about the layers on a space.
#include <memory>
#include <string>
#include <vector>

#include "common/log.h"
#include "space/layer_hooks.h"
#include "tarv/flashcache.h"
#include "tarv/virtual_space.h"

// Keeps this file in every program that links the library (see lib/CMakeLists.txt).
extern "C" const char TarvHooksVirtualSpace = 0;

namespace {

int SsdCacheNamesGet(std::vector<std::string> *names)
{
    VSPACE_CONF *raw = nullptr;
    if (TARVVirtualSpaceConfEnum(&raw) < 0)
        return -1;
    std::unique_ptr<VSPACE_CONF, void (*)(VSPACE_CONF *)> confs(raw, TARVVirtualSpaceConfListFree);
    return tarv::OrOutOfMemory(-1, [&] {
        for (const VSPACE_CONF *c = raw; c != nullptr && c->type != 0; ++c) {
            if (c->type != VSPACE_LAYER_FCACHE)
                continue;
            names->clear();  // the last FCACHE entry holds the list
            for (auto *f = static_cast<const FLASHCACHE_CONF *>(c->pConfList); f != nullptr; f = f->next)
                if (f->szName != nullptr)
                    names->emplace_back(f->szName);
        }
        return 0;
    });
}

constexpr tarv::space::LayerHooks kSpaceHooks = {
    .deleteAll = [](SPACE_INFO *space) { return TARVVirtualSpaceDeleteAll(space, nullptr, 0); },
    .layerSpacepathGet = TARVVirtualSpaceLayerSpacepathGet,
    .infoCheck = TARVVirtualSpaceInfoCheck,
    .raidUuidChange =
        [](SPACE_INFO *space, const char *szNewUUID) {
            VSPACE_CHANGE_REQUEST change{};
            change.flags = VSPACE_CHANGE_RAID_UUID;
            change.pSpace = space;
            change.szNewUUID = szNewUUID;
            return TARVVirtualSpaceChangeAll(&change);
        },
    .ssdCacheNamesGet = SsdCacheNamesGet,
};

[[maybe_unused]] const bool kRegistered = [] {
    tarv::space::SetLayerHooks(&kSpaceHooks);
    return true;
}();

}  // namespace
