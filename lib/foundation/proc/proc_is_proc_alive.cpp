/*
 * Reduces the match count of TLIBCProcPs to 1 or 0; a failed listing gives 0 too.
 */
#include "tarv/error.h"
#include "tarv/proc.h"

int TLIBCProcIsProcAlive(const char *name)
{
    if (name == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    int pids[256];
    return TLIBCProcPs(name, pids, 256) > 0 ? 1 : 0;
}
