#include "tarv/smartctl.h"

// SAS disks are not driven on this platform; the interface exists so that the choice
// of interface stays complete.
int TARVSmartctlSASCommandInterface(int, SMART_COMMAND, char *) { return -1; }
