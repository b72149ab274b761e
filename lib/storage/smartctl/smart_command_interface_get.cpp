/*
 * Chooses the function that carries SMART commands to a disk: controller kind first, then the
 * Marvell driver check, with plain ATA as the default.
 */
#include "tarv/smartctl.h"

SMART_COMMAND_INTERFACE SmartCommandInterfaceGet(const char *szDevPath)
{
    switch (TARVDiskControllerKindGet(szDevPath)) {
    case 1:
        return TARVSmartctlSATCommandInterface;
    case 2:
        return TARVSmartctlSASCommandInterface;
    default:
        break;
    }
    // Only 1 counts, so a failed check (-1) falls through to ATA.
    if (TARVDiskIsMvSOCDriver(szDevPath) == 1)
        return TARVSmartctlMarvellCommandInterface;
    return TARVSmartctlATACommandInterface;
}
