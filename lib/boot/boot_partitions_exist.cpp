#include "tarv/boot.h"

// Every board of this platform boots from a device with its own boot partitions.
int TARVBootPartitionsExist(void) { return 1; }
