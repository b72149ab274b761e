// The calls volume makes into share, which registers them at start-up: the shares that a
// volume record of an external disk names.
#ifndef TARV_LIB_VOLUME_SHARE_HOOKS_H
#define TARV_LIB_VOLUME_SHARE_HOOKS_H

#include <string>

#include "tarv/list.h"

namespace tarv::volume {

struct ShareHooks {
    // The names of the eSATA shares pushed onto *pList (TARVShareEnum with
    // TARV_SHARE_ENUM_ESATA): their number, or < 0.
    int (*esataShareEnum)(TLIBSZLIST **pList);
    // The share's name and path (TARVShareGet): its result, < 0 with the error record set.
    int (*shareNamePathGet)(const char *szName, std::string *name, std::string *path);
    // The share the share map holds for the key "<guid>|<partition>" (TARVShareMapGet):
    // 1 with its name and path, 0 none, < 0 failure.
    int (*shareMapNamePathGet)(const char *szKey, std::string *name, std::string *path);
};

void SetShareHooks(const ShareHooks *hooks);  // null clears
const ShareHooks *GetShareHooks();            // null when none is registered

// The registered calls; without hooks each logs the missing one and gives -1.
int EsataShareEnum(TLIBSZLIST **pList);
int ShareNamePathGet(const char *szName, std::string *name, std::string *path);
int ShareMapNamePathGet(const char *szKey, std::string *name, std::string *path);

}  // namespace tarv::volume

#endif
