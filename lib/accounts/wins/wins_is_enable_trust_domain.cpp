/*
 * Answers whether trust domains are enabled, which is a constant yes, and stores the
 * "enabletrustdomain" key under the lock on the info file.
 */
#include <sys/file.h>

#include "common/error_keep.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "tarv/wins.h"

int TARVWinIsEnableTrustDomain(void) { return 1; }

int TARVWinEnableTrustDomainSet(int blEnable)
{
    if (!TLIBCConfDefaultIsYes("supporttrustdomain")) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
        return -1;
    }
    if (TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_EX | LOCK_NB, 5) != 0)
        return -1;
    const int rc =
        TLIBCFileSetKeyValue(TLIB_INFO_CONF, "enabletrustdomain", blEnable ? "yes" : "no", TLIB_INFO_LINE_FORMAT);
    // Keeps the error of a failed write from being replaced by the unlock.
    tarv::ErrorKeep keep;
    TLIBCFileUnlock(TLIB_LOCK_TARVINFO);
    return rc < 0 ? -1 : 0;
}
