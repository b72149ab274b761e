// The SysV semaphore sets that only root uses as locks (the boot device, the storage
// changes, the expansion units' GPIO files).
#ifndef TARV_LIB_COMMON_SEM_H
#define TARV_LIB_COMMON_SEM_H

#include <sys/types.h>

namespace tarv {

// The one-semaphore set of key. A missing one is made owner-only with the value 1 (and
// removed again when that value cannot be set). An existing one is used only when root
// owns it and made it: anyone else's could be held at 0 or raised by them, so it is logged
// under what, removed and made anew, for a few rounds (then -1, errno EPERM). A set of
// root's that others may use (made by an older release) is closed to them first. -1 with
// errno set on any other failure; failedStep, when given, then tells where, for callers
// whose log lines name it.
enum class SemStep { kCreate, kInitialise, kOpenExisting };
int RootSemSetGet(key_t key, const char *what, SemStep *failedStep = nullptr);

}  // namespace tarv

#endif
