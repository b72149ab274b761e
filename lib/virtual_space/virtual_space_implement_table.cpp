#include <atomic>

#include "tarv/virtual_space.h"

namespace {

// The rows in stacking order. Their operations are the layer implementations, which
// fill these slots; an empty slot is an operation the layer does not offer yet.
const VIRTUAL_SPACE_IMPLEMENT kSystemTable[] = {
    {VSPACE_LAYER_HA, "HA", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr},
    {VSPACE_LAYER_SNAPSHOT_ORG, "SNAPSHOT_ORG", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {VSPACE_LAYER_FCACHE, "FCACHE", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr},
};

std::atomic<const VIRTUAL_SPACE_IMPLEMENT *> g_table{nullptr};

}  // namespace

const VIRTUAL_SPACE_IMPLEMENT *TARVVirtualSpaceImplementTable(void)
{
    const VIRTUAL_SPACE_IMPLEMENT *t = g_table.load();
    return t != nullptr ? t : kSystemTable;
}

void TARVVirtualSpaceImplementTableSet(const VIRTUAL_SPACE_IMPLEMENT *table) { g_table.store(table); }
