// Registers the services level's answers to the calls the modules below it make: the
// network service manager and the daemons for net and the account modules above it, the
// home check for index, the service shares and file sharing for share, the definition
// files' services for the firewall.
#include <cstdio>

#include "firewall/service_hooks.h"
#include "index/service_hooks.h"
#include "net/service_hooks.h"
#include "service/service_internal.h"
#include "share/service_hooks.h"
#include "tarv/service.h"
#include "tarv/service_home.h"
#include "tarv/service_link.h"

// Keeps this file in every program that links the library (see lib/CMakeLists.txt).
extern "C" const char TarvHooksService = 0;

namespace {

int HomePathCheck(const char *szPath, char *szUser, int cbUser, char *szHome, int cbHome)
{
    TARV_SERVICE_HOME_CHECK_RESULT *result = nullptr;
    const int r = TARVServiceHomePathCheck(szPath, 1, 1, &result);
    if (r != 1 || result == nullptr) {
        TARVServiceHomeCheckResultFree(result);
        return r == 1 ? 0 : r;
    }
    if (szUser != nullptr && cbUser > 0)
        snprintf(szUser, static_cast<size_t>(cbUser), "%s", result->szUserName);
    const int n = snprintf(szHome, static_cast<size_t>(cbHome), "%s", result->szHomePath);
    TARVServiceHomeCheckResultFree(result);
    return n >= 0 && n < cbHome ? 1 : -1;
}

constexpr tarv::net::ServiceHooks kNetHooks = {
    .netService = [](uint32_t mask, int32_t action) { return TLIBNetService(mask, action, nullptr); },
    .ddnsDaemonAction = TLIBServiceDDNSDaemonAction,
    .pppoeIsRunning = TLIBServicePPPoEIsRunning,
};

constexpr tarv::index::ServiceHooks kIndexHooks = {
    .homePathCheck = HomePathCheck,
};

constexpr tarv::share::ServiceHooks kShareHooks = {
    .serviceIdGet = TARVServiceIdGet,
    .serviceLinkRemove = TARVServiceLinkRemove,
    .fileSharingReload = TLIBServiceFileSharingReload,
    .serviceShareUpdate = TARVServiceShareUpdate,
};

constexpr tarv::firewall::ServiceHooks kFirewallHooks = {
    .definedServicesPush = ServiceFirewallServicesPush,
};

[[maybe_unused]] const bool kRegistered = [] {
    tarv::net::SetServiceHooks(&kNetHooks);
    tarv::index::SetServiceHooks(&kIndexHooks);
    tarv::share::SetServiceHooks(&kShareHooks);
    tarv::firewall::SetServiceHooks(&kFirewallHooks);
    return true;
}();

}  // namespace
