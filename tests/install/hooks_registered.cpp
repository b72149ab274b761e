// Whether every hook table that the linked levels fill is filled when main starts, in a
// program linked from the installed library outside the project's targets. It calls
// nothing of the library but the tables' getters, which live in the lower modules, so
// nothing of its own pulls a registering file in. Built once per installed link script with
// TARV_CHECK_LEVEL the number of the script's top level (1 storage ... 4 scheduler); prints
// "<table> registered" or "<table> missing" per table, and fails on a missing one.
#include <cstdio>

#include "space/layer_hooks.h"
#if TARV_CHECK_LEVEL >= 2
#include "ea/index_hooks.h"
#include "group/user_hooks.h"
#include "index/share_hooks.h"
#include "usbcopy/share_hooks.h"
#include "volume/share_hooks.h"
#endif
#if TARV_CHECK_LEVEL >= 3
#include "firewall/service_hooks.h"
#include "index/service_hooks.h"
#include "net/service_hooks.h"
#include "share/service_hooks.h"
#endif

int main()
{
    const struct {
        const char *table;
        bool registered;
    } tables[] = {
        {"space::LayerHooks", tarv::space::GetLayerHooks() != nullptr},
#if TARV_CHECK_LEVEL >= 2
        {"volume::ShareHooks", tarv::volume::GetShareHooks() != nullptr},
        {"index::ShareHooks", tarv::index::GetShareHooks() != nullptr},
        {"usbcopy::ShareHooks", tarv::usbcopy::GetShareHooks() != nullptr},
        {"ea::IndexHooks", tarv::ea::GetIndexHooks() != nullptr},
        {"group::UserHooks", tarv::group::GetUserHooks() != nullptr},
#endif
#if TARV_CHECK_LEVEL >= 3
        {"net::ServiceHooks", tarv::net::GetServiceHooks() != nullptr},
        {"index::ServiceHooks", tarv::index::GetServiceHooks() != nullptr},
        {"share::ServiceHooks", tarv::share::GetServiceHooks() != nullptr},
        {"firewall::ServiceHooks", tarv::firewall::GetServiceHooks() != nullptr},
#endif
    };
    int missing = 0;
    for (const auto &t : tables) {
        std::printf("%s %s\n", t.table, t.registered ? "registered" : "missing");
        missing += t.registered ? 0 : 1;
    }
    return missing == 0 ? 0 : 1;
}
