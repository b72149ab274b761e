/*
 * Puts a run record into its starting state: zero bytes throughout, then the default volume name.
 */
#include <cstring>

#include "updater/updater.h"

void UPDTRunInit(UPDT_RUN *run)
{
    if (run == nullptr)
        return;
    // Zeroing comes first, since it would wipe the volume name copied in after it.
    memset(run, 0, sizeof(*run));
    memcpy(run->szVolume, UPDT_DEFAULT_VOLUME, sizeof(UPDT_DEFAULT_VOLUME));
}
