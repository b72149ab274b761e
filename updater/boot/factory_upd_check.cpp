#include "updater/boot_patch.h"

// Patches of this platform never touch the factory partition.
int TARVFactoryUpdCheck(void) { return 0; }
