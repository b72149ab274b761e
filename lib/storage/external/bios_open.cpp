/*
 * Opens TARV_BIOS_DEVICE for reading and writing through the platform table's boardOpen.
 */
#include <fcntl.h>

#include "tarv/external.h"
#include "tarv/platform.h"

int TARVBiosOpen(void) { return TARVPlatformGet()->boardOpen(TARV_BIOS_DEVICE, O_RDWR); }
