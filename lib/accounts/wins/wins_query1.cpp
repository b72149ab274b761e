/*
 * Reads from [global] of smb.conf which domain or workgroup the host belongs to and whether it is
 * a domain member. The "security" value steers both answers: "ads" takes the name from "realm",
 * other values take it from "workgroup", and "ads" or "domain" sets *pblDomain to 1. A missing key
 * is an error, not a default.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/wins.h"

int WINIQuery1(char *szName, int cbName, int *pblDomain, int *pblSamba)
{
    if (szName == nullptr || cbName <= 0 || pblDomain == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::HashOwner global(TLIBCSzHashAlloc(1024));
    if (global.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (TLIBCFileGetSection(TARV_WIN_SMB_CONF, "global", global.addr()) < 0) {
        TARV_LOG(LOG_ERR, "TLIBCFileGetSection failed [%X]!!", TLIBCErrGet());
        return -1;
    }
    const char *security = TLIBCSzHashGetValue(global.p, "security");
    if (security == nullptr) {
        TARV_LOG(LOG_ERR, "key [security] not found or error!!");
        return -1;
    }
    const bool ads = strcmp(security, "ads") == 0;
    const char *key = ads ? "realm" : "workgroup";
    const char *name = TLIBCSzHashGetValue(global.p, key);
    if (name == nullptr) {
        TARV_LOG(LOG_ERR, "key [%s] not found or error!!", key);
        return -1;
    }
    // The outputs are first touched here, after every lookup has succeeded, so a return of -1
    // leaves them as they were.
    memset(szName, 0, static_cast<size_t>(cbName));
    snprintf(szName, static_cast<size_t>(cbName), "%s", name);
    *pblDomain = ads || strcmp(security, "domain") == 0 ? 1 : 0;
    // Optional: a null pblSamba also spares the lock and file read in TARVWinSambaIsEnabled.
    if (pblSamba != nullptr)
        *pblSamba = TARVWinSambaIsEnabled() != 0 ? 1 : 0;
    return 0;
}
