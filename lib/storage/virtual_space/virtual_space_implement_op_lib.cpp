// The walks over the layer table for one space, and the entry hash that records the
// space's layer devices. Rows are walked by index: an earlier row lies below a later one.
#define TARV_SOURCE_NAME "virtual_space_implement_op_lib"

#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/virtual_space.h"
#include "virtual_space/virtual_space_internal.h"

using tarv::vspace::CopyOut;

namespace {

// Builds up, takes down, resizes and queries the stack of device layers on a space by walking the
// layer table and calling the operations of its rows. Loading and resizing go up the index, so
// that each layer finds the device below it ready; unloading and the search for the top go down.
// The caller's hash is the shared state: a row's name is the key, its device the value, and the
// space's own device has a separate key. Changes stay in that hash until
// TARVVirtualSpaceImplementLayerSave passes it to TARVVirtualSpaceLayerSet.
const VIRTUAL_SPACE_IMPLEMENT *Rows() { return TARVVirtualSpaceImplementTable(); }

// The table ends with a row of type 0, which is not counted, so downward walks start at the count
// minus one.
int RowCount()
{
    int n = 0;
    while (Rows()[n].type != 0)
        ++n;
    return n;
}

// The index of a type's row, -1 when none.
int RowIndex(int type)
{
    if (type == 0)
        return -1;
    for (int i = 0; Rows()[i].type != 0; ++i)
        if (Rows()[i].type == type)
            return i;
    return -1;
}

const VIRTUAL_SPACE_IMPLEMENT *Row(int type)
{
    const int i = RowIndex(type);
    return i < 0 ? nullptr : &Rows()[i];
}

const char *Value(TLIBSZHASH *hash, const char *key) { return hash == nullptr ? nullptr : TLIBCSzHashGetValue(hash, key); }

// Stricter than a null check on Value: a key with an empty device says that the layer belongs to
// the space but is not up. Lookups of the device below need this test, while loading goes by the
// key alone.
bool HasDevice(TLIBSZHASH *hash, const char *key)
{
    const char *v = Value(hash, key);
    return v != nullptr && v[0] != '\0';
}

// A walk that needs an operation the row does not offer stops there.
int Missing(const VIRTUAL_SPACE_IMPLEMENT &row, const char *op)
{
    TARV_LOG(LOG_ERR, "Layer [%s] has no %s operation", row.szName, op);
    return -1;
}

// The library gets the address of the caller's pointer and may change it, so callers go on using
// the hash through that same pointer.
bool SetKey(TLIBSZHASH **hash, const char *key, const char *value)
{
    return TLIBCSzHashSetValue(hash, key, value) >= 0;
}

}  // namespace

// Logs an unknown type, for callers that cannot go on without a row. Row is the quiet lookup for
// those that can.
const VIRTUAL_SPACE_IMPLEMENT *TARVVirtualSpaceImplementGet(int type)
{
    const VIRTUAL_SPACE_IMPLEMENT *row = Row(type);
    if (row == nullptr)
        TARV_LOG(LOG_ERR, "Not found implementation of %d", type);
    return row;
}

const char *TARVVirtualSpaceImplementNameGet(int type)
{
    const VIRTUAL_SPACE_IMPLEMENT *row = Row(type);
    return row != nullptr ? row->szName : nullptr;
}

// Null can mean an unknown type, a row without ConfGet, or a ConfGet that had nothing to give; the
// caller cannot tell these apart.
void *TARVVirtualSpaceImplementConfGet(int type)
{
    const VIRTUAL_SPACE_IMPLEMENT *row = Row(type);
    return row != nullptr && row->ConfGet != nullptr ? row->ConfGet() : nullptr;
}

// The return code of ConfSearch is dropped, so a null result is the only sign that nothing was
// found.
void *TARVVirtualSpaceImplementConfSearch(int type, VSPACE_CONF_SEARCH_INPUT *in)
{
    const VIRTUAL_SPACE_IMPLEMENT *row = Row(type);
    void *conf = nullptr;
    if (row != nullptr && row->ConfSearch != nullptr)
        row->ConfSearch(in, &conf);
    return conf;
}

void TARVVirtualSpaceImplementConfFree(int type, void *confList)
{
    const VIRTUAL_SPACE_IMPLEMENT *row = Row(type);
    if (confList != nullptr && row != nullptr && row->ConfFree != nullptr)
        row->ConfFree(confList);
}

// The mask is an OR of row types. One selected row without Resize makes the whole answer 0, while
// bits that match no row are ignored, so a mask of 0 gives 1.
int TARVVirtualSpaceImplementIsResizable(int mask)
{
    for (int i = RowCount() - 1; i >= 0; --i)
        if ((Rows()[i].type & mask) != 0 && Rows()[i].Resize == nullptr)
            return 0;
    return 1;
}

// Called once per row, with reached and act carrying the state from one row to the next, so a
// caller walking several rows must pass the same two variables, zeroed at the start. With null
// pointers each call starts again from 0. For rows 1, 2, 4 and target 2, stage 2 answers 0, 0, 1,
// while stage 3 answers 0, 1, 0 and sets act at row 4.
int TARVVirtualSpaceImplementStageCheck(int stage, int rowType, int targetType, int *reached, int *act)
{
    int reachedLocal = 0, actLocal = 0;
    int &r = reached != nullptr ? *reached : reachedLocal;
    int &a = act != nullptr ? *act : actLocal;
    switch (stage) {
    case 1:
        if (rowType != targetType)
            return 1;
        r = 1;
        a = 1;
        return 0;
    case 2:
        // Tested before the target comparison, so the target row itself still gets 0 and the rows
        // after it get 1.
        if (r == 1)
            return 1;
        if (rowType == targetType)
            r = 1;
        return 0;
    case 3:
        // The target row returns before act can be set, so act turns 1 only on a row that comes
        // after the target.
        if (rowType == targetType) {
            r = 1;
            return 1;
        }
        if (r == 1)
            a = 1;
        return 0;
    case 4:
        TARV_LOG(LOG_ERR, "Unknown stage");
        return 0;
    default:
        return 0;
    }
}

// Fails both for a type without a row and for a layer missing from the entry. A layer recorded
// with an empty device is not treated as missing.
int TARVVirtualSpaceImplementLayerDevGet(TLIBSZHASH *hash, int type, char *out, int outLen)
{
    if (hash == nullptr || out == nullptr || outLen <= 0) {
        TARV_LOG(LOG_ERR, "BAD PARAMETERS");
        return -1;
    }
    const VIRTUAL_SPACE_IMPLEMENT *row = Row(type);
    if (row == nullptr)
        return -1;
    const char *dev = Value(hash, row->szName);
    if (dev == nullptr || !CopyOut(dev, out, outLen))
        return -1;
    return 0;
}

int TARVVirtualSpaceImplementTopDevGet(TLIBSZHASH *hash, char *out, int outLen)
{
    if (hash == nullptr || out == nullptr || outLen <= 0) {
        TARV_LOG(LOG_ERR, "BAD PARAMETERS");
        return -1;
    }
    // The highest recorded layer decides, even when its device is empty; the search does not go on
    // to a lower one.
    for (int i = RowCount() - 1; i >= 0; --i) {
        const char *dev = Value(hash, Rows()[i].szName);
        if (dev != nullptr)
            return CopyOut(dev, out, outLen) ? 0 : -1;
    }
    // No layer is recorded: this is still success, but out has not been written, so the caller
    // must fill it beforehand if it reads it afterwards.
    return 0;
}

int VirtualSpaceInfoFill(TLIBSZHASH *hash, SPACE_INFO *space)
{
    if (hash == nullptr || space == nullptr)
        return -1;
    if (TARVVirtualSpaceImplementTopDevGet(hash, space->szTopDev, sizeof(space->szTopDev)) != 0)
        return -1;
    // A space without a snapshot origin keeps its field as it is.
    TARVVirtualSpaceImplementLayerDevGet(hash, VSPACE_LAYER_SNAPSHOT_ORG, space->szSnapOrgDev,
                                         sizeof(space->szSnapOrgDev));
    return 0;
}

// Finds the device that a layer of this type sits on, or would sit on. The layer itself need not
// be in the hash, so this works before it is created and after its key is removed. If the rows
// below hold "/dev/a" and then an empty device, the answer is "/dev/a".
int VirtualSpaceLayerUnderGet(int type, TLIBSZHASH *hash, char *out, int outLen)
{
    if (hash == nullptr || out == nullptr || outLen <= 0) {
        TARV_LOG(LOG_ERR, "BAD PARAMETERS");
        return -1;
    }
    // A layer present with an empty device is not up: the one below it is.
    for (int i = RowIndex(type) - 1; i >= 0; --i) {
        if (HasDevice(hash, Rows()[i].szName))
            return CopyOut(Value(hash, Rows()[i].szName), out, outLen) ? 0 : -1;
    }
    // With no layer up below, the space's own device is the bottom of the stack. An unknown type
    // also ends here, because its index of -1 makes the loop start at -2.
    const char *space = Value(hash, VSPACE_KEY_SPACE);
    if (space == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to load [%s] for layer [%X]", VSPACE_KEY_SPACE, type);
        return -1;
    }
    return CopyOut(space, out, outLen) ? 0 : -1;
}

// The entry is set under the uuid first, and the fields of space are refreshed from it afterwards,
// so a refused entry leaves the record as it was.
int TARVVirtualSpaceImplementLayerSave(const char *uuid, TLIBSZHASH *hash, SPACE_INFO *space, char *out, int outLen)
{
    if (uuid == nullptr || hash == nullptr || space == nullptr || out == nullptr || outLen <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (TARVVirtualSpaceLayerSet(uuid, hash) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        return -1;
    }
    if (VirtualSpaceInfoFill(hash, space) != 0) {
        TARV_LOG(LOG_ERR, "Failed to fill virtual space [%s]", space->szDevPath);
        return -1;
    }
    // From the entry itself: the record's field keeps an old device when no layer is left.
    if (TARVVirtualSpaceImplementTopDevGet(hash, out, outLen) != 0)
        TARV_LOG(LOG_ERR, "Failed to get mount path of space [%s]", space->szDevPath);
    return 0;
}

// Loads the recorded layers above the given type, taking dev as the device that type already
// provides. The hash is only read: the new top device goes to out, and the caller has to record
// any device name that changed.
int TARVVirtualSpaceImplementLoad(int type, const char *dev, const char *uuid, SPACE_INFO *space, TLIBSZHASH *hash,
                                  char *out, int outLen)
{
    if (dev == nullptr || uuid == nullptr || space == nullptr || hash == nullptr) {
        TARV_LOG(LOG_ERR, "Bad Parameters");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::string current = dev;
        const int n = RowCount();
        // With four rows and the type at index 1, the walk covers indexes 2 and 3.
        const int target = RowIndex(type);
        // A type of no row: nothing lies above it that could be loaded.
        for (int i = target < 0 ? n : target + 1; i < n; ++i) {
            const VIRTUAL_SPACE_IMPLEMENT &row = Rows()[i];
            // Presence of the key is enough. A layer recorded with an empty device is one that is
            // not up, and it has to be loaded too.
            if (Value(hash, row.szName) == nullptr)
                continue;
            if (row.Load == nullptr)
                return Missing(row, "load");
            void *list = row.ConfGet != nullptr ? row.ConfGet() : nullptr;
            void *conf = nullptr;
            if (list != nullptr) {
                VSPACE_CONF_SEARCH_INPUT search{space, list};
                // A search result of 0 means no match. That does not stop the walk: the layer is
                // loaded with a null configuration and its own Load decides whether it can work
                // without one.
                if (row.ConfSearch == nullptr || row.ConfSearch(&search, &conf) == 0) {
                    TARV_LOG(LOG_ERR, "Failed to find config of [%s] on space [%s]", row.szName, space->szDevPath);
                    conf = nullptr;
                }
            }
            char newDev[VSPACE_DEV_LEN] = "";
            // The input points into the buffer of current, so current must not be changed until
            // Load has returned.
            VSPACE_LOAD_INPUT in{current.c_str(), space, conf};
            const int r = row.Load(&in, newDev);
            if (r >= 0) {
                // The row filled this buffer, so its end is forced before it is read as a string.
                // The result then becomes the device under the next layer.
                newDev[sizeof(newDev) - 1] = '\0';
                current = newDev;
            } else {
                TARV_LOG(LOG_ERR, "Failed to load [%s] on [%s]", row.szName, current.c_str());
            }
            // The list is released after Load, since conf may point into it, and before the error
            // return, so that a failed load frees it as well. ConfFree is also called when ConfGet
            // gave null and has to accept that.
            if (row.ConfFree != nullptr)
                row.ConfFree(list);
            if (r < 0)
                return -1;
        }
        if (out != nullptr && outLen > 0 && !CopyOut(current.c_str(), out, outLen))
            return -1;
        return 0;
    });
}

// Unloads the recorded layers above the given type, from the top down, and leaves that type and
// those below it up. The hash is not changed, so the same entry can serve a later load. A type
// without a row is never met, so every recorded layer is unloaded.
int TARVVirtualSpaceImplementUnload(const char *uuid, SPACE_INFO *space, int type, TLIBSZHASH *hash, int mode,
                                    char *out, int outLen)
{
    if (uuid == nullptr || space == nullptr || hash == nullptr) {
        TARV_LOG(LOG_ERR, "Bad Parameters");
        return -1;
    }
    char result[VSPACE_DEV_LEN];
    snprintf(result, sizeof(result), "%s", space->szDevPath);
    for (int i = RowCount() - 1; i >= 0; --i) {
        const VIRTUAL_SPACE_IMPLEMENT &row = Rows()[i];
        const char *dev = Value(hash, row.szName);
        if (row.type == type) {
            // The mode picks the device to report: 1 gives the one under this layer, 2 the layer's
            // own if it is recorded, and other values leave the space's device path. With A, B, C
            // stacked upwards and type B, only C is unloaded; mode 1 reports A's device and mode 2
            // reports B's.
            if (mode == 1) {
                if (VirtualSpaceLayerUnderGet(type, hash, result, sizeof(result)) != 0)
                    return -1;
            } else if (mode == 2 && dev != nullptr) {
                if (!CopyOut(dev, result, sizeof(result)))
                    return -1;
            }
            break;
        }
        if (dev == nullptr)
            continue;
        if (row.Unload == nullptr)
            return Missing(row, "unload");
        VSPACE_UNLOAD_INPUT in{dev, space};
        if (row.Unload(&in) < 0) {
            TARV_LOG(LOG_ERR, "Failed to unload layer [%s] on [%s/%s]", row.szName, space->szDevPath, uuid);
            return -1;
        }
    }
    if (out != nullptr && outLen > 0 && !CopyOut(result, out, outLen))
        return -1;
    return 0;
}

// Creates one layer on underDev and records it in the hash once the row has succeeded, so a failed
// creation leaves the entry unchanged. Configuration stays with the caller.
int TARVVirtualSpaceImplementCreate(int type, const char *underDev, SPACE_INFO *space, void *conf,
                                    TLIBSZHASH **hash, char *out, int outLen)
{
    if (space == nullptr || underDev == nullptr || hash == nullptr || *hash == nullptr || out == nullptr ||
        outLen <= 0) {
        TARV_LOG(LOG_ERR, "Bad Parameters");
        return -1;
    }
    const VIRTUAL_SPACE_IMPLEMENT *row = TARVVirtualSpaceImplementGet(type);
    if (row == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_NO_LAYER_IMPL);
        return -1;
    }
    char newDev[VSPACE_DEV_LEN] = "";
    VSPACE_LOAD_INPUT in{underDev, space, conf};
    // A row without Create yields a negative code as well, so it takes the same error path; the
    // exact code shows in the log, while the caller gets -1.
    const int r = row->Create != nullptr ? row->Create(&in, newDev) : VSPACE_ERR_NO_OPERATION;
    if (r < 0) {
        TARV_LOG(LOG_ERR, "Failed to create layer on device [%s] of space [%s], ret=%d", underDev, space->szDevPath,
                 r);
        return -1;
    }
    newDev[sizeof(newDev) - 1] = '\0';
    // The space key is needed as well as the layer's own, because VirtualSpaceLayerUnderGet falls
    // back on it for the lowest layer.
    if (!SetKey(hash, VSPACE_KEY_REFERENCE, space->szRefPath) || !SetKey(hash, VSPACE_KEY_SPACE, space->szDevPath) ||
        !SetKey(hash, row->szName, newDev))
        return -1;
    return CopyOut(newDev, out, outLen) ? 0 : -1;
}

// Records the same keys as creation does, but brings up a layer that already exists. An empty name
// from the row is stored too, and then reads as a layer that is not up.
int TARVVirtualSpaceImplementLayerLoad(int type, SPACE_INFO *space, const char *underDev, void *conf,
                                       TLIBSZHASH **hash, char *out, int outLen)
{
    if (space == nullptr || underDev == nullptr || hash == nullptr || *hash == nullptr || out == nullptr ||
        outLen <= 0) {
        TARV_LOG(LOG_ERR, "Bad Parameters, space(%s), under(%s), hash(%s), hash content(%s)",
                 space ? "Not NULL" : "NULL", underDev ? "Not NULL" : "NULL", hash ? "Not NULL" : "NULL",
                 hash && *hash ? "Not NULL" : "NULL");
        return -1;
    }
    const VIRTUAL_SPACE_IMPLEMENT *row = TARVVirtualSpaceImplementGet(type);
    if (row == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_NO_LAYER_IMPL);
        return -1;
    }
    // Set before the row runs, so that a more exact error set by its Load replaces this general
    // one.
    TLIBC_ERR_SET(TLIB_ERR_FAIL);
    char newDev[VSPACE_DEV_LEN] = "";
    VSPACE_LOAD_INPUT in{underDev, space, conf};
    const int r = row->Load != nullptr ? row->Load(&in, newDev) : VSPACE_ERR_NO_OPERATION;
    if (r < 0) {
        TARV_LOG(LOG_ERR, "Failed to load [%s] on [%s]", row->szName, underDev);
        return -1;
    }
    newDev[sizeof(newDev) - 1] = '\0';
    if (!SetKey(hash, VSPACE_KEY_REFERENCE, space->szRefPath) || !SetKey(hash, VSPACE_KEY_SPACE, space->szDevPath) ||
        !SetKey(hash, row->szName, newDev))
        return -1;
    return CopyOut(newDev, out, outLen) ? 0 : -1;
}

// Deletes one layer and reports what is now the device to use. For a layer "/dev/b" on "/dev/a",
// out becomes "/dev/a" on success and stays with "/dev/b" when the row is unknown or the deletion
// fails.
int TARVVirtualSpaceImplementDelete(int type, const char *layerDev, SPACE_INFO *space, TLIBSZHASH **hash,
                                    char *out, int outLen)
{
    if (layerDev == nullptr || space == nullptr || hash == nullptr || *hash == nullptr || out == nullptr ||
        outLen <= 0) {
        TARV_LOG(LOG_ERR, "Bad Parameters");
        return -1;
    }
    const VIRTUAL_SPACE_IMPLEMENT *row = TARVVirtualSpaceImplementGet(type);
    if (row == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_NO_LAYER_IMPL);
        CopyOut(layerDev, out, outLen);
        return -1;
    }
    char under[VSPACE_DEV_LEN] = "";
    // Looked up first because the row's Delete takes the device below as input; if the lookup
    // fails, the layer is not touched.
    int r = VirtualSpaceLayerUnderGet(type, *hash, under, sizeof(under));
    if (r == 0) {
        VSPACE_DELETE_INPUT in{layerDev, space, under};
        r = row->Delete != nullptr ? row->Delete(&in) : Missing(*row, "delete");
    }
    if (r < 0) {
        TARV_LOG(LOG_ERR, "Failed to delete [%s] of [%s]", layerDev, space->szDevPath);
        CopyOut(layerDev, out, outLen);
        return -1;
    }
    // The key goes only after the row has succeeded, so a layer that could not be deleted stays
    // recorded.
    TLIBCSzHashRemoveKey(*hash, row->szName);
    return CopyOut(under, out, outLen) ? 0 : -1;
}

// Unloads one layer and drops its key, unlike TARVVirtualSpaceImplementUnload, which keeps the
// entry. Here out may be null, but outLen must be positive even then.
int VirtualSpaceImplementLayerUnloadByType(int type, const char *layerDev, SPACE_INFO *space, TLIBSZHASH **hash,
                                           char *out, int outLen)
{
    if (layerDev == nullptr || space == nullptr || hash == nullptr || *hash == nullptr || outLen <= 0) {
        TARV_LOG(LOG_ERR, "Bad Parameters");
        return -1;
    }
    const VIRTUAL_SPACE_IMPLEMENT *row = TARVVirtualSpaceImplementGet(type);
    if (row == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_NO_LAYER_IMPL);
        return -1;
    }
    VSPACE_UNLOAD_INPUT in{layerDev, space};
    const int r = row->Unload != nullptr ? row->Unload(&in) : Missing(*row, "unload");
    if (r < 0) {
        TARV_LOG(LOG_ERR, "Failed to unload [%s] of [%s]", layerDev, space->szDevPath);
        return -1;
    }
    TLIBCSzHashRemoveKey(*hash, row->szName);
    if (out == nullptr)
        return 0;
    // The search starts below this type's row, so the key just removed has no effect on it. If it
    // fails, the layer is already unloaded and out of the hash.
    return VirtualSpaceLayerUnderGet(type, *hash, out, outLen);
}

// Takes down each layer that has a device, top first, and removes its key as it goes. On success
// out is the device under the last one unloaded and mask the OR of the unloaded types: types 1 and
// 4 give 5. On failure mask is not written.
int TARVVirtualSpaceImplementUnloadAll(const char *space, TLIBSZHASH **hash, char *out, int outLen, int *mask)
{
    if (space == nullptr || hash == nullptr || *hash == nullptr || out == nullptr || mask == nullptr ||
        outLen <= 0) {
        TARV_LOG(LOG_ERR, "Bad Parameters");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        // The layers are given the space by its device path alone.
        SPACE_INFO info{};
        snprintf(info.szDevPath, sizeof(info.szDevPath), "%s", space);
        // Covers a space with no layer up: out is then the space itself and the mask 0.
        std::string last = space;
        int done = 0;
        for (int i = RowCount() - 1; i >= 0; --i) {
            const VIRTUAL_SPACE_IMPLEMENT &row = Rows()[i];
            if (!HasDevice(*hash, row.szName))
                continue;
            // Copied because the call below removes the key that holds this value, and the error
            // path still needs the name.
            const std::string dev = Value(*hash, row.szName);
            char under[VSPACE_DEV_LEN] = "";
            if (VirtualSpaceImplementLayerUnloadByType(row.type, dev.c_str(), &info, hash, under, sizeof(under)) !=
                0) {
                // The layer that would not unload is now the top of what remains, so its device is
                // the one reported.
                CopyOut(dev.c_str(), out, outLen);
                TARV_LOG(LOG_ERR, "Failed to unload layer [%s] of flashcache on [%s] of space [%s]", row.szName,
                         under, space);
                return -1;
            }
            done |= row.type;
            last = under;
        }
        if (!CopyOut(last.c_str(), out, outLen))
            return -1;
        *mask = done;
        return 0;
    });
}

// Works on a row the caller already holds and asks it for permission first. It does not report the
// device below; a caller that needs it has to look it up.
int TARVVirtualSpaceImplementLayerUnload(const VIRTUAL_SPACE_IMPLEMENT *row, const char *layerDev,
                                         SPACE_INFO *space, TLIBSZHASH *hash)
{
    if (row == nullptr || layerDev == nullptr || space == nullptr || hash == nullptr) {
        TARV_LOG(LOG_ERR, "Bad Parameters");
        return -1;
    }
    if (row->IsSupportSpace == nullptr)
        return Missing(*row, "support check");
    VSPACE_SUPPORT_INPUT ask{space->spaceType, nullptr, VSPACE_ACTION_UNLOAD, 0};
    // Only 0 refuses here, whereas loading or creating through
    // TARVVirtualSpaceImplementLayerLoadOrCreate demands exactly 1.
    if (row->IsSupportSpace(&ask) == 0) {
        TLIBC_ERR_SET(TLIB_ERR_PERMISSION);
        TARV_LOG(LOG_ERR, "Not allow to to unload [%s] on [%s] " TLIBC_ERR_FMT, row->szName, space->szDevPath,
                 TLIBC_ERR_ARGS);
        return -1;
    }
    VSPACE_UNLOAD_INPUT in{layerDev, space};
    const int r = row->Unload != nullptr ? row->Unload(&in) : Missing(*row, "unload");
    if (r < 0) {
        TARV_LOG(LOG_ERR, "Failed to unload [%s] of [%s]", layerDev, space->szDevPath);
        return -1;
    }
    TLIBCSzHashRemoveKey(hash, row->szName);
    return 0;
}

// Brings up one layer in whichever way its row supports for this kind of space. A layer that is
// switched off returns -1 without a log line, as does one that supports neither action. The
// configuration list still belongs to the caller.
int TARVVirtualSpaceImplementLayerLoadOrCreate(const VIRTUAL_SPACE_IMPLEMENT *row, const char *underDev,
                                               SPACE_INFO *space, void *confList, TLIBSZHASH **hash, char *out,
                                               int outLen)
{
    if (row == nullptr || underDev == nullptr || space == nullptr || hash == nullptr || *hash == nullptr) {
        TARV_LOG(LOG_ERR, "BAD PARAMETERS");
        return -1;
    }
    if (row->IsEnabled == nullptr || row->IsSupportSpace == nullptr)
        return Missing(*row, row->IsEnabled == nullptr ? "enabled check" : "support check");
    if (row->IsEnabled() == 0)
        return -1;
    void *conf = nullptr;
    // The result is not checked: a search without a match leaves conf null, and the support checks
    // below see that and decide.
    if (row->ConfSearch != nullptr) {
        VSPACE_CONF_SEARCH_INPUT search{space, confList};
        row->ConfSearch(&search, &conf);
    }
    char newDev[VSPACE_DEV_LEN] = "";
    VSPACE_LOAD_INPUT in{underDev, space, conf};
    VSPACE_SUPPORT_INPUT load{space->spaceType, conf, VSPACE_ACTION_LOAD, 0};
    VSPACE_SUPPORT_INPUT create{space->spaceType, conf, VSPACE_ACTION_CREATE, 0};
    // Load has priority, and a load that fails is not followed by a create. A row that ignores the
    // action, as HA_IsSupportSpace does, therefore never gets to create here.
    if (row->IsSupportSpace(&load) == 1) {
        const int r = row->Load != nullptr ? row->Load(&in, newDev) : Missing(*row, "load");
        if (r < 0) {
            TARV_LOG(LOG_ERR, "Failed to load virtual space of space [%s]", space->szDevPath);
            return -1;
        }
    } else if (row->IsSupportSpace(&create) == 1) {
        const int r = row->Create != nullptr ? row->Create(&in, newDev) : VSPACE_ERR_NO_OPERATION;
        if (r < 0) {
            TARV_LOG(LOG_ERR, "Failed to create layer [%s] on device [%s] of space [%s], ret=%d", row->szName,
                     underDev, space->szDevPath, r);
            return -1;
        }
    } else {
        return -1;
    }
    newDev[sizeof(newDev) - 1] = '\0';
    if (out != nullptr && outLen > 0 && !CopyOut(newDev, out, outLen))
        return -1;
    // Only the layer's own key is written. The space and reference keys must already be in the
    // entry, or a later lookup of the device under the lowest layer fails.
    return SetKey(hash, row->szName, newDev) ? 0 : -1;
}

// Passes a change of the space to the selected layers, lowest first. A failure is logged and the
// walk goes on, so one layer cannot keep the others from hearing of it, and the result is 0 in
// every case.
int TARVVirtualSpaceImplementChange(SPACE_INFO *space, int flags, const char *newReference, const char *oldUuid,
                                    const char *newUuid, int mask)
{
    for (int i = 0; Rows()[i].type != 0; ++i) {
        const VIRTUAL_SPACE_IMPLEMENT &row = Rows()[i];
        if ((row.type & mask) == 0 || row.Change == nullptr)
            continue;
        VSPACE_CHANGE_INPUT in{flags, space, oldUuid, newUuid, newReference};
        const int r = row.Change(&in);
        // A layer that does not follow changes answers -99: nothing went wrong.
        if (r < 0 && r != VSPACE_ERR_NO_OPERATION)
            TARV_LOG(LOG_ERR, "Failed to change on vspace [%s] of space [%s]", row.szName,
                     space != nullptr ? space->szRefPath : "NULL");
    }
    return 0;
}

// Grows the selected layers from the bottom up, since a layer can only use room that the device
// under it has already gained. With a mask of 0 nothing is resized and out gets the space's device
// path.
int TARVVirtualSpaceImplementOnlineResize(SPACE_INFO *space, int mask, TLIBSZHASH *hash, char *out, int outLen)
{
    if (space == nullptr || hash == nullptr) {
        TARV_LOG(LOG_ERR, "Bad Parameters");
        return -1;
    }
    // Refused before any layer grows, rather than leaving some grown and some not.
    if (TARVVirtualSpaceImplementIsResizable(mask) == 0) {
        TARV_LOG(LOG_ERR, "Layers [0x%X] of space [%s] cannot be resized", mask, space->szDevPath);
        return -1;
    }
    char result[VSPACE_DEV_LEN];
    snprintf(result, sizeof(result), "%s", space->szDevPath);
    for (int i = 0; Rows()[i].type != 0; ++i) {
        const VIRTUAL_SPACE_IMPLEMENT &row = Rows()[i];
        if ((row.type & mask) == 0)
            continue;
        char under[VSPACE_DEV_LEN] = "";
        // The device below may belong to a layer outside the mask. For rows 1, 2, 4 and mask 5,
        // layer 4 is resized on layer 2's device if that one is up.
        int r = VirtualSpaceLayerUnderGet(row.type, hash, under, sizeof(under));
        if (r == 0) {
            VSPACE_RESIZE_INPUT in{space, under};
            // Resize needs no null check here: the test at the top, made with the same mask, has
            // ruled out selected rows without it.
            r = row.Resize(&in);
        }
        if (r < 0) {
            TARV_LOG(LOG_ERR, "Failed to online resize of flashcache on %s of space [%s]", under, space->szRefPath);
            return -1;
        }
        const char *dev = Value(hash, row.szName);
        if (dev == nullptr) {
            TARV_LOG(LOG_ERR, "vspace [%s] is not alive in space [%s]", row.szName, space->szDevPath);
            return -1;
        }
        // Overwritten on each round, so the highest resized layer's device is what out receives at
        // the end.
        if (!CopyOut(dev, result, sizeof(result)))
            return -1;
    }
    if (out != nullptr && outLen > 0 && !CopyOut(result, out, outLen))
        return -1;
    return 0;
}
