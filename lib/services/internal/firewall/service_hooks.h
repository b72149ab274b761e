// The calls firewall makes into the services level, which registers them at start-up.
#ifndef TARV_LIB_FIREWALL_SERVICE_HOOKS_H
#define TARV_LIB_FIREWALL_SERVICE_HOOKS_H

#include "tarv/firewall.h"

namespace tarv::firewall {

struct ServiceHooks {
    // Pushes a listed service for each service section of the service definition files at
    // the front of *pList, files and sections in their order: the number pushed.
    int (*definedServicesPush)(TARV_FW_SERVICE **pList);
};

void SetServiceHooks(const ServiceHooks *hooks);  // null clears
const ServiceHooks *GetServiceHooks();            // null when none is registered

// The registered call; without hooks it logs the missing one and gives -1, nothing pushed.
int DefinedServicesPush(TARV_FW_SERVICE **pList);

}  // namespace tarv::firewall

#endif
