#include "tarv/conf.h"
#include "tarv/lvm.h"

// Volume groups are built on md arrays: a model without RAID has none.
int TARVLVMIsSupport(void) { return TLIBCConfSupportRaid(); }
