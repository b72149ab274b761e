// Reading one list of the power schedule file with the outcome told, for the scheduler's
// code that must tell a missing list from a file that cannot be read.
#ifndef TARV_SCHED_POWER_POWER_LIST_H
#define TARV_SCHED_POWER_POWER_LIST_H

#include "tarv/power.h"

namespace tarv::sched {

enum class PowerListRead {
    kRead,       // the section was found (the count may be 0)
    kNoFile,     // no file: an empty list
    kNoSection,  // no section for the list (-1, no code)
    kFailed,     // the file could not be opened or read (-1, code set)
};

// TARVAutoPowerConfGet with its outcome told.
int PowerListLoad(int kind, int cnt, TARV_POWER_SCHED *pSched, PowerListRead *how);

}  // namespace tarv::sched

#endif
