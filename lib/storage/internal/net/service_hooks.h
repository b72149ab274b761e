// The calls net, and the account modules that act on network services through it, make
// into the services level, which registers them at start-up.
#ifndef TARV_LIB_NET_SERVICE_HOOKS_H
#define TARV_LIB_NET_SERVICE_HOOKS_H

#include <cstdint>

namespace tarv::net {

struct ServiceHooks {
    // TLIBNetService without a change record: the result bits, or -1.
    int32_t (*netService)(uint32_t mask, int32_t action);
    // TLIBServiceDDNSDaemonAction.
    int (*ddnsDaemonAction)(int action);
    // TLIBServicePPPoEIsRunning.
    int (*pppoeIsRunning)(int fix);
};

void SetServiceHooks(const ServiceHooks *hooks);  // null clears
const ServiceHooks *GetServiceHooks();            // null when none is registered

// The registered calls; without hooks each logs the missing one and gives -1, the
// failure of the call it stands for.
int32_t NetService(uint32_t mask, int32_t action);
int DDNSDaemonAction(int action);
int PPPoEIsRunning(int fix);

}  // namespace tarv::net

#endif
