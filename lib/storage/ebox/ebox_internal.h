// The model table, the slot-filling rules and the steps behind the host and unit records.
#ifndef TARV_LIB_EBOX_INTERNAL_H
#define TARV_LIB_EBOX_INTERNAL_H

#include <cstddef>

#include "tarv/ebox.h"
#include "tarv/error.h"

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

// The pauses of the chip sequences (button holds, buzzer pulses, fan re-reads), in
// microseconds; tests put in their own (NULL: the real one).
using EBoxSleepFn = void (*)(unsigned usec);
void EBoxSleepSet(EBoxSleepFn fn);
void EBoxSleep(unsigned usec);

// One step on the host's GPIO semaphore (-1 takes it, +1 gives it back), obtaining the
// semaphore first when the handle has none yet; 1 or 0.
int EBoxSemStep(EBOX_HANDLE *h, short delta);

// The answer of the GPIO file to the last select: the key "gpio", hexadecimal. 1 or 0.
int EBoxGPIOFileRead(EBOX_HANDLE *h, int *pValue);

// The model row of a host by its `Unique` key within a family, or NULL.
const EBoxModel *EBoxHandleModel(EBOX_HANDLE *h, EBoxFamily family);

// The steps every chip operation shares.
enum EBoxGuard {
    kEBoxGuardFailed = -1,  // the host's error-handling state cannot be read
    kEBoxGuardProceed = 0,
    kEBoxGuardActive = 1,   // the unit is in error handling: leave the hardware alone
};
EBoxGuard EBoxErrorGuard(EBOX_HANDLE *h);
// Wait and Signal of the handle where it has them; Signal's failure is only logged.
bool EBoxLock(EBOX_HANDLE *h);
void EBoxUnlock(EBOX_HANDLE *h);

// 3726/3826: the output word rebuilt, the bits of clear taken out and those of set put
// in, and written back; the caller holds the lock. 1 or 0.
int EBox3xxxOutputChange(EBOX_HANDLE *h, int clear, int set);
// 9705: one register read, changed the same way and written back with its select; the
// caller holds the lock. 1, or 0 with 0x2A00.
int EBox9705RegisterChange(EBOX_HANDLE *h, int reg, int clear, int set);
// 9705: the same between Wait and Signal.
int EBox9705LockedChange(EBOX_HANDLE *h, int reg, int clear, int set);
// 9705: a locked read of one register; 1, or 0 with 0x2A00.
int EBox9705RegisterRead(EBOX_HANDLE *h, int reg, int *pValue);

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
// The size of the buffers the EMID and Unique readers fill.
inline constexpr int kEBoxIdBufSize = 32;

#endif
