// The calls index makes into the services level, which registers them at start-up.
#ifndef TARV_LIB_INDEX_SERVICE_HOOKS_H
#define TARV_LIB_INDEX_SERVICE_HOOKS_H

namespace tarv::index {

struct ServiceHooks {
    // Whether the absolute path lies in a user's home (TARVServiceHomePathCheck with both
    // checks): 1 with the user's name (cut to cbUser) and the home folder (-1 when it does
    // not fit cbHome) copied out, 0 not, -1 failure.
    int (*homePathCheck)(const char *szPath, char *szUser, int cbUser, char *szHome, int cbHome);
};

void SetServiceHooks(const ServiceHooks *hooks);  // null clears
const ServiceHooks *GetServiceHooks();            // null when none is registered

// The registered check; without hooks it logs the missing one and gives -1.
int HomePathCheck(const char *szPath, char *szUser, int cbUser, char *szHome, int cbHome);

}  // namespace tarv::index

#endif
