#include "tarv/smartctl.h"

// No board of this platform has SAT bridges or SAS controllers.
int TARVDiskControllerKindGet(const char *) { return 0; }
