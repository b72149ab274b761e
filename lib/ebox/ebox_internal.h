// The model table, the slot-filling rules and the steps behind the host and unit records.
#ifndef TARV_LIB_EBOX_INTERNAL_H
#define TARV_LIB_EBOX_INTERNAL_H

#include <cstddef>

#include "tarv/ebox.h"

namespace tarv {

enum EBoxFamily {
    kEBoxFamilyNone = 0,
    kEBoxFamily3xxx = 1,  // 3726/3826
    kEBoxFamily9705 = 2,
};

// Handle groups: the slots a model's head and member hosts get.
inline constexpr int kEBoxGroupDefault3xxx = 4;
inline constexpr int kEBoxGroupDefault9705 = 6;

// One model of the maker's expansion units.
struct EBoxModel {
    const char *unique;  // the hosts' `Unique` value
    EBoxFamily family;
    int group;
    int disksPerHost;
    int fans;
    bool fanSwap;        // its fan test reports the first and third fan exchanged
    const char *name;    // EBOX_MODEL_PREFIX followed by the identity
};

const EBoxModel *EBoxModels(size_t *pCount);
// The row of an identity within a family (any family for kEBoxFamilyNone), or NULL.
const EBoxModel *EBoxModelByUnique(const char *unique, EBoxFamily family);
// The row whose whole model name is the given one, or NULL.
const EBoxModel *EBoxModelByName(const char *name);

// The model row of a host that is not in error handling and whose model is known.
const EBoxModel *EBoxHostModelGet(EBOX_HANDLE *h);

// The family of a host by its device id.
EBoxFamily EBoxFamilyOf(const char *deviceId);
// The group of a host: its model's, else the family's default.
int EBoxGroupOf(const char *unique, EBoxFamily family);

// Fills the slots of a host handle, and of a unit handle.
void EBoxHostOpsFill(EBOX_OPS *ops, EBoxFamily family, int group, bool head);
void EBoxUnitOpsFill(EBOX_OPS *ops);

// Sets the host number, GPIO and information paths and the semaphore of a handle.
int EBoxHandleCommonFill(const char *szHostDir, EBOX_HANDLE *h, int hostNo);

}  // namespace tarv

// Record construction and merge steps of the host enumeration; 1 or 0.
int EBoxHostInfoIdsFill(const char *szEntry, EBOX_HOST_INFO *pInfo);
int EBoxHostInfoVendorIdFill(EBOX_HOST_INFO *pInfo);
int EBoxHostInfoDeviceIdFill(EBOX_HOST_INFO *pInfo);
int EBoxHostInfoDiskListFill(EBOX_HOST_INFO *pInfo);
int EBoxHostInfoDeepSleepGet(EBOX_HOST_INFO *pInfo);
int EBoxHostInfoInsert(EBOX_HOST_INFO **ppList, EBOX_HOST_INFO *pHost, TLIBSZLIST *pSeq);
int EBoxHostChainAppend(EBOX_HOST_INFO *pUnit, EBOX_HANDLE *h);
int EBoxHostIsUnitHead(EBOX_HANDLE *h);
int EBoxHostPortNoGet(EBOX_HANDLE *h, char *szBuf, int cbBuf);
int EBoxHostSataHostGet(EBOX_HANDLE *h, char *szBuf, int cbBuf);
// 1 when the key is in the information file and its value fits the buffer.
int EBoxInfoKeyGet(const char *szKey, const char *szInfoPath, char *szBuf, int cbBuf);

#endif
