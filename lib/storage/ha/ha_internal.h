// The one way a forwarder calls into the high-availability library.
#ifndef TARV_LIB_HA_INTERNAL_H
#define TARV_LIB_HA_INTERNAL_H

#include "tarv/ha.h"

// The loaded library (NULL when not loaded) and the number of its users, shared by the
// loader's three functions.
extern "C" {
extern void *gHADLHandle;
extern int gHADLHandleRef;
}

namespace tarv::ha {

// Looks the function up, calls it and releases the library; in a storage CGI the call
// runs at raised priority, and the process's own priority is back afterwards whatever
// happened.
template <class Fn, class R, class... Args>
R Forward(const char *name, R failure, Args... args)
{
    int nice = 0, ioprio = 0;
    bool raised = false;
    if (TARVHAIsStorageCGI() == 1 && TARVHAGetPriority(&nice, &ioprio) == 1) {
        TARVHASetPriority(TARV_HA_RAISED_NICE, TARV_HA_RAISED_IOPRIO);
        raised = true;
    }
    void *fn = nullptr;
    const int got = TARVHADlGetFP(name, &fn);
    R result = failure;
    if (got == 0 && fn != nullptr)
        result = reinterpret_cast<Fn>(fn)(args...);
    if (got == 0)
        TARVHADlClose();
    if (raised)
        TARVHASetPriority(nice, ioprio);
    return result;
}

}  // namespace tarv::ha

#endif
