/*
 * Frees what the configuration owns and zeroes it, so no stale pointers remain.
 */
#include <stdlib.h>
#include <string.h>

#include "tarv/ftputil.h"

void TARVFTPUtilSFTPConfigFree(TARVSFTPCONFIG *pCfg)
{
    if (pCfg == nullptr)
        return;
    free(pCfg->anonymousRoot);
    TLIBCSzListFree(pCfg->chrootUsers);
    memset(pCfg, 0, sizeof(*pCfg));
}
