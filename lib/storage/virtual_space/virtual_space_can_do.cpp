/*
 * Answers whether an action may be done on a space, from two sources: the layer implementation's
 * own callbacks and the mask of layers already on the space. A specific layer type must pass its
 * own check first, which 0 and VSPACE_LAYER_ALL skip. The action then selects the rule for the
 * result and for a second value returned through an optional pointer. Callers compare with 1,
 * since -1 stands for a null space and 0 for a refusal.
 */
#include "common/log.h"
#include "tarv/virtual_space.h"

namespace {

// The layer's own say on the action: its row, whether it is enabled here, and whether
// it takes the action on this kind of space. 1 when it allows it, else 0 with the code.
int LayerAllows(SPACE_INFO *space, int action, int layerType)
{
    const VIRTUAL_SPACE_IMPLEMENT *row = TARVVirtualSpaceImplementGet(layerType);
    if (row == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_NO_LAYER_IMPL);
        return 0;
    }
    void *list = row->ConfGet != nullptr ? row->ConfGet() : nullptr;
    void *conf = nullptr;
    if (list != nullptr && row->ConfSearch != nullptr) {
        VSPACE_CONF_SEARCH_INPUT search{space, list};
        void *found = nullptr;
        if (row->ConfSearch(&search, &found) != 0)
            conf = found;
    }
    int allowed = 1;
    if (row->IsEnabled == nullptr || row->IsEnabled() == 0) {
        TLIBC_ERR_SET(TLIB_ERR_LAYER_DISABLED);
        allowed = 0;
    } else {
        // The last field is 1 only for a create, which lets the FCACHE row accept one before a
        // configuration exists.
        VSPACE_SUPPORT_INPUT ask{space->spaceType, conf, action, action == VSPACE_ACTION_CREATE ? 1 : 0};
        if (row->IsSupportSpace == nullptr || row->IsSupportSpace(&ask) == 0) {
            TLIBC_ERR_SET(TLIB_ERR_PERMISSION);
            allowed = 0;
        }
    }
    // conf may point into list, so the list goes only after IsSupportSpace has looked at it.
    if (list != nullptr && row->ConfFree != nullptr)
        row->ConfFree(list);
    return allowed;
}

}  // namespace

int TARVVirtualSpaceCanDo(SPACE_INFO *space, int action, int layerType, int *second)
{
    if (space == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (layerType != 0 && layerType != VSPACE_LAYER_ALL && LayerAllows(space, action, layerType) == 0)
        return 0;
    int mask = 0;
    if (TARVVirtualSpaceLayerNumGet(space, &mask) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        return 0;
    }
    // Layer types are bits of the mask: with mask 5, type 4 is present and type 2 is not.
    const bool present = mask > 0 && (mask & layerType) != 0;
    int result = 1, next = 0;
    switch (action) {
    case 0: case 2: case 5: case 7: case 8:  // need the layer absent
        if (present) {
            TLIBC_ERR_SET(TLIB_ERR_LAYER_EXISTS);
            result = 0;
        }
        next = result;
        break;
    // The result stays 1 here; next tells whether the space has at least one layer.
    case 1: case 3: case 6: case 9: case 10:
        next = mask > 0 ? 1 : 0;
        break;
    case 4:
        result = present ? 1 : 0;
        next = 1;
        break;
    case 11:
        next = mask > 0 && TARVVirtualSpaceImplementIsResizable(mask) == 0 ? 1 : 0;
        break;
    case 12:
        next = 0;
        break;
    default:
        TARV_LOG(LOG_ERR, "bad action (%d) [%s]", action, space->szDevPath);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // The earlier returns leave *second alone, so a caller gives it a starting value.
    if (second != nullptr)
        *second = next;
    return result;
}
