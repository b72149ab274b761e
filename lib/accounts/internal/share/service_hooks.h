// The calls share makes into the services level, which registers them at start-up.
#ifndef TARV_LIB_SHARE_SERVICE_HOOKS_H
#define TARV_LIB_SHARE_SERVICE_HOOKS_H

namespace tarv::share {

struct ServiceHooks {
    // TARVServiceIdGet: the id of a supported service share of that name, else 0.
    int (*serviceIdGet)(const char *szName);
    // TARVServiceLinkRemove: 0, or -1.
    int (*serviceLinkRemove)(int id);
    // TLIBServiceFileSharingReload: 0, or the failure of the service manager.
    int (*fileSharingReload)();
    // TARVServiceShareUpdate: 0, or -1.
    int (*serviceShareUpdate)(const char *szOldName, const char *szNewName, const char *szNewPath);
};

void SetServiceHooks(const ServiceHooks *hooks);  // null clears
const ServiceHooks *GetServiceHooks();            // null when none is registered

// The registered calls; without hooks each logs the missing one and fails as the call it
// stands for does (no service id, or -1).
int ServiceIdGet(const char *szName);
int ServiceLinkRemove(int id);
int FileSharingReload();
int ServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szNewPath);

}  // namespace tarv::share

#endif
