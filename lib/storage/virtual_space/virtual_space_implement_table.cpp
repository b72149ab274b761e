/*
 * Holds the built-in table of layer implementations and hands out the table in force. Walkers
 * start at the pointer from TARVVirtualSpaceImplementTable and stop at the row whose type is 0, so
 * that closing row has to stay last. Row order matters too, since the entry text is written in it.
 */
#include <atomic>

#include "tarv/virtual_space.h"
#include "tarv/virtual_space_implement.h"

namespace {

// The rows in stacking order. Their operations are the layer implementations, which
// fill these slots; an empty slot is an operation the layer does not offer yet.
const VIRTUAL_SPACE_IMPLEMENT kSystemTable[] = {
    {VSPACE_LAYER_HA, "HA", HA_Create, HA_Delete, HA_Load, HA_UnLoad, nullptr, HA_Resize, HA_StatGet, HA_Init,
     HA_IsSupportSpace, HA_IsEnabled, HA_ConfSearch, HA_ConfGet, HA_ConfFree, nullptr},
    {VSPACE_LAYER_SNAPSHOT_ORG, "SNAPSHOT_ORG", SnapshotOrg_Create, SnapshotOrg_Delete, SnapshotOrg_Load,
     SnapshotOrg_Unload, nullptr, SnapshotOrg_Resize, SnapshotOrg_StatGet, SnapshotOrg_Init,
     SnapshotOrg_IsSupportSpace, SnapshotOrg_IsEnabled, SnapshotOrg_ConfSearch, SnapshotOrg_ConfGet,
     SnapshotOrg_ConfFree, nullptr},
    {VSPACE_LAYER_FCACHE, "FCACHE", FlashCache_Create, FlashCache_Delete, FlashCache_Load, FlashCache_Unload,
     FlashCache_Change, nullptr, FlashCache_StatGet, FlashCache_Init, FlashCache_IsSupportSpace,
     FlashCache_IsEnabled, FlashCache_ConfSearch, FlashCache_ConfGet, FlashCache_ConfFree, FlashCache_Spare},
    {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr},
};

// Null stands for the built-in table. The atomic covers the pointer only, not the rows behind it.
std::atomic<const VIRTUAL_SPACE_IMPLEMENT *> g_table{nullptr};

}  // namespace

const VIRTUAL_SPACE_IMPLEMENT *TARVVirtualSpaceImplementTable(void)
{
    const VIRTUAL_SPACE_IMPLEMENT *t = g_table.load();
    return t != nullptr ? t : kSystemTable;
}

// Only the pointer is stored, so the table must outlive its use and end in a row of type 0; null
// brings back the built-in one.
void TARVVirtualSpaceImplementTableSet(const VIRTUAL_SPACE_IMPLEMENT *table) { g_table.store(table); }
