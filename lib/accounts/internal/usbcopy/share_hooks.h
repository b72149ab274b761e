// The call usbcopy makes into the share module above it, which registers it at start-up:
// a destination names a share, which must exist.
#ifndef TARV_LIB_USBCOPY_SHARE_HOOKS_H
#define TARV_LIB_USBCOPY_SHARE_HOOKS_H

#include <string>

namespace tarv::usbcopy {

struct ShareHooks {
    // TARVShareGet: 0 with the share's name and folder copied out where asked for (null
    // skips one), else -1 with the error record as the lookup left it (0x1400: no share of
    // that name).
    int (*shareGet)(const char *szName, std::string *name, std::string *path);
};

void SetShareHooks(const ShareHooks *hooks);  // null clears
const ShareHooks *GetShareHooks();            // null when none is registered

// The registered call; without hooks it logs the missing one and fails with 0xD900, never
// with "no such share", so that no destination the user chose is replaced.
int ShareGet(const char *szName, std::string *name, std::string *path);

}  // namespace tarv::usbcopy

#endif
