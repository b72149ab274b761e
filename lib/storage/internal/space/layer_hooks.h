// The calls space makes into virtual_space, which registers them at start-up: the layers
// stacked on a space follow what is done to the space below them.
#ifndef TARV_LIB_SPACE_LAYER_HOOKS_H
#define TARV_LIB_SPACE_LAYER_HOOKS_H

#include <string>
#include <vector>

#include "tarv/space.h"

namespace tarv::space {

struct LayerHooks {
    // Every layer on the space deleted (TARVVirtualSpaceDeleteAll): 0, or -1.
    int (*deleteAll)(SPACE_INFO *space);
    // The space path of the layer device dev (TARVVirtualSpaceLayerSpacepathGet): 0 with
    // it in out, else -1.
    int (*layerSpacepathGet)(const char *dev, char *out, int outLen);
    // The layers of the space checked against it (TARVVirtualSpaceInfoCheck): 0, or -1.
    int (*infoCheck)(SPACE_INFO *space);
    // The layers of the space re-keyed to its array's new UUID (TARVVirtualSpaceChangeAll
    // with VSPACE_CHANGE_RAID_UUID): 0, or -1.
    int (*raidUuidChange)(SPACE_INFO *space, const char *szNewUUID);
    // The names of the configured SSD caches (the layer configuration's FCACHE entries):
    // 0, or -1 with the error record set.
    int (*ssdCacheNamesGet)(std::vector<std::string> *names);
};

void SetLayerHooks(const LayerHooks *hooks);  // null clears
const LayerHooks *GetLayerHooks();            // null when none is registered

// The registered calls; without hooks each logs the missing one and gives -1.
int LayersDeleteAll(SPACE_INFO *space);
int LayerSpacepathGet(const char *dev, char *out, int outLen);
int LayersInfoCheck(SPACE_INFO *space);
int LayersRaidUuidChange(SPACE_INFO *space, const char *szNewUUID);
int SsdCacheNamesGet(std::vector<std::string> *names);

}  // namespace tarv::space

#endif
