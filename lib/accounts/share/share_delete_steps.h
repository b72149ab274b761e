// The share delete as steps: the state the steps of one call share, and the steps.
#ifndef TARV_LIB_SHARE_DELETE_STEPS_H
#define TARV_LIB_SHARE_DELETE_STEPS_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/guard.h"
#include "share/share_step_hooks.h"
#include "tarv/mresult.h"
#include "tarv/share.h"
#include "tarv/usbcopy.h"

namespace tarv::share::deletion {

// A share's entry in the result record before anything was done for it.
inline constexpr int kNotDone = 0x2A00;
// The share access map, whose sections of external-volume shares go with them.
inline constexpr char kShareMap[] = "/usr/tarv/etc/share_right.map";

using tarv::ShareOwner;

// One share of the call.
struct Share {
    ShareOwner record;        // read for it: a placeholder for a name not found, NULL for a NULL or empty name
    ShareOwner stored;        // as the database held it right before its deletion
    std::string parked;       // where its folder was parked
    std::optional<int> skip;  // set by the step that failed: the entry the share keeps; unset, the call ends
    bool deleted = false;     // its record went from the database
};

// A copy-button destination folder, and the share of the call that it names.
struct CopyDestination {
    int type;
    const char *setting;  // the factory default that turns the button on
    const char *label;    // the button's name in the log
    bool on = false;
    char folder[492] = "";
    int named = -1;  // the index of the last share of the call it names
};

// One call of the share delete.
struct Call {
    Call(const char *const *names, size_t count, bool cleanData, TLIBMRESULT *result);
    ~Call();
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    const char *const *names;
    bool cleanData;
    TLIBMRESULT *result;
    std::vector<Share> shares;
    std::vector<TARVSHARE *> hookShares;  // the records as the scripts see them
    HookRecord<TARVSHAREDELPLUGIN, ShareDeletePluginArgSet> hooks;
    TARVSHAREDB *db = nullptr;
    bool locked = false;
    bool mapExists = false;
    bool supportNfs = false;
    CopyDestination destinations[2] = {{TARV_USBCOPY_TYPE_SD, "sdcopy", "SDCopy"},
                                       {TARV_USBCOPY_TYPE_USB, "usbcopy", "USBCopy"}};
};

// A share's entry in the result record; false (logged) when it cannot be set.
int Entry(const Call &call, size_t i);
bool SetEntry(Call &call, size_t i, int code);

// The steps of the call, in their order.
bool ReadRecords(Call &call);
bool StartHooks(Call &call);
bool ReadDestinations(Call &call);
bool Lock(Call &call);
void Unlock(Call &call);
bool DeleteShare(Call &call, size_t i);
void KeepShare(Call &call, size_t i);
bool AnyDeleted(const Call &call);
bool ResetDestinations(Call &call);
bool WriteConf(Call &call);
void RemoveParked(Call &call);

// The steps of one share, in their order.
bool ReleaseMounts(const Call &call, Share &share);
void ReleaseIndexes(Call &call, size_t i);
void NoteDestinations(Call &call, size_t i);
bool RemoveEncryption(Share &share);
bool ParkData(Share &share);
void MoveBack(Share &share);
void LeaveData(const Share &share);
bool DeleteRecord(Call &call, size_t i);
void StoreAgain(Call &call, Share &share);
void CleanSideSettings(const Call &call, const Share &share);

}  // namespace tarv::share::deletion

#endif
