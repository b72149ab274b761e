// A layer table of recording rows in the system's order (HA, SNAPSHOT_ORG, FCACHE),
// installed through the library's table setter.
#ifndef TARV_TESTS_VSPACE_FAKE_H
#define TARV_TESTS_VSPACE_FAKE_H

#include <cstdio>
#include <string>
#include <vector>

#include "tarv/virtual_space.h"

namespace vspacetest {

// One fake layer: the results a test wants from it, and the record of how it was called.
struct FakeRow {
    const char *name = nullptr;
    // Returned as they are by the functions of the row. Below 0, Load and Create also leave the
    // out buffer alone.
    int loadRc = 0, unloadRc = 0, createRc = 0, deleteRc = 0, changeRc = 0, resizeRc = 0;
    std::string newDev{};  // what Load and Create give
    int supportLoad = 1, supportCreate = 1, supportUnload = 1, supportOther = 1, enabled = 1;
    // 0 refuses no type.
    int refuseSpaceType = 0;  // a SPACE_TYPE the layer does not take
    // -1 means that no support question was asked since Install.
    int lastCreating = -1;    // the creating flag of the last support question
    int confGets = 0, confFrees = 0;
    void *lastConf = nullptr;
};

// Inline, so that every source file that includes this header shares one set of rows and one log.
inline FakeRow g_rows[3] = {{"HA"}, {"SNAPSHOT_ORG"}, {"FCACHE"}};
inline std::vector<std::string> g_calls;

// The table takes plain function pointers without a context argument, so the row number is
// compiled into each function. The call is logged before the result is decided, so failed calls
// show up too.
template <int I>
int Load(VSPACE_LOAD_INPUT *in, char *out)
{
    g_calls.push_back(std::string(g_rows[I].name) + " Load " + in->szUnderDev);
    g_rows[I].lastConf = in->pConf;
    if (g_rows[I].loadRc < 0)
        return g_rows[I].loadRc;
    // The out buffer must hold VSPACE_DEV_LEN bytes; a longer path would be cut.
    snprintf(out, VSPACE_DEV_LEN, "%s", g_rows[I].newDev.c_str());
    return 0;
}
template <int I>
int Create(VSPACE_LOAD_INPUT *in, char *out)
{
    g_calls.push_back(std::string(g_rows[I].name) + " Create " + in->szUnderDev);
    g_rows[I].lastConf = in->pConf;
    if (g_rows[I].createRc < 0)
        return g_rows[I].createRc;
    snprintf(out, VSPACE_DEV_LEN, "%s", g_rows[I].newDev.c_str());
    return 0;
}
template <int I>
int Unload(VSPACE_UNLOAD_INPUT *in)
{
    g_calls.push_back(std::string(g_rows[I].name) + " Unload " + in->szLayerDev);
    return g_rows[I].unloadRc;
}
template <int I>
int Delete(VSPACE_DELETE_INPUT *in)
{
    // The layer's own device comes first, then the one below it.
    g_calls.push_back(std::string(g_rows[I].name) + " Delete " + in->szLayerDev + " " + in->szUnderDev);
    return g_rows[I].deleteRc;
}
template <int I>
int Change(VSPACE_CHANGE_INPUT *in)
{
    g_calls.push_back(std::string(g_rows[I].name) + " Change " + std::to_string(in->flags));
    return g_rows[I].changeRc;
}
template <int I>
int Resize(VSPACE_RESIZE_INPUT *in)
{
    g_calls.push_back(std::string(g_rows[I].name) + " Resize " + in->szUnderDev);
    return g_rows[I].resizeRc;
}
template <int I>
int IsSupportSpace(VSPACE_SUPPORT_INPUT *in)
{
    // Recorded before the refusal below, so a refused question leaves its flag as well.
    g_rows[I].lastCreating = in->blCreating;
    if (g_rows[I].refuseSpaceType != 0 && in->spaceType == g_rows[I].refuseSpaceType)
        return 0;
    switch (in->action) {
    case VSPACE_ACTION_LOAD: return g_rows[I].supportLoad;
    case VSPACE_ACTION_CREATE: return g_rows[I].supportCreate;
    case VSPACE_ACTION_UNLOAD: return g_rows[I].supportUnload;
    default: return g_rows[I].supportOther;
    }
}
template <int I>
int IsEnabled()
{
    return g_rows[I].enabled;
}
// The configuration list is the row itself; the search finds it.
template <int I>
void *ConfGet()
{
    ++g_rows[I].confGets;
    return &g_rows[I];
}
template <int I>
int ConfSearch(VSPACE_CONF_SEARCH_INPUT *in, void **conf)
{
    *conf = in->pConfList;
    return in->pConfList != nullptr ? 1 : 0;
}
template <int I>
int ConfFree(void *list)
{
    // A null list is not counted, so confGets and confFrees match exactly when each list fetched
    // was freed.
    if (list != nullptr)
        ++g_rows[I].confFrees;
    return 0;
}

// Without resize the slot is null, which marks a layer that cannot be resized.
template <int I>
inline VIRTUAL_SPACE_IMPLEMENT Row(int type, bool resize)
{
    return {type,          g_rows[I].name, Create<I>,  Delete<I>,       Load<I>,      Unload<I>,
            Change<I>,     resize ? Resize<I> : nullptr, nullptr, nullptr, IsSupportSpace<I>, IsEnabled<I>,
            ConfSearch<I>, ConfGet<I>,     ConfFree<I>, nullptr};
}

// FCACHE has no Resize, as in the system's table.
inline const VIRTUAL_SPACE_IMPLEMENT kFakeTable[] = {
    Row<0>(VSPACE_LAYER_HA, true),
    Row<1>(VSPACE_LAYER_SNAPSHOT_ORG, true),
    Row<2>(VSPACE_LAYER_FCACHE, false),
    {},
};

inline void Install()
{
    // Assigning a fresh row puts each field back to its default, while the addresses of the rows
    // stay the same.
    g_rows[0] = {"HA"};
    g_rows[1] = {"SNAPSHOT_ORG"};
    g_rows[2] = {"FCACHE"};
    g_calls.clear();
    TARVVirtualSpaceImplementTableSet(kFakeTable);
}

}  // namespace vspacetest

#endif
