#include "tarv/proc.h"
#include "tarv/error.h"
#include "tarv/virtual_space.h"

int TARVVirtualSpaceLayerConfBackup(void)
{
    // What cp itself answers is not asked: a copy that could not be made is found stale
    // at the next change and made again then.
    if (TLIBCExec("/bin/cp", "-f", VSPACE_LAYER_FILE, VSPACE_LAYER_BACKUP, nullptr) < 0)
        return -1;
    return 0;
}
