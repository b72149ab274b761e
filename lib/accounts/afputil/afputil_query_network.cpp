/*
 * Reads the first line of the AFP daemon's configuration under a shared lock and turns its second
 * and third words into a bit mask of network transports.
 */
#include <sys/file.h>

#include <cstdio>
#include <cstring>

#include "common/guard.h"
#include "tarv/afputil.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/lock.h"
#include "tarv/str.h"

int TARVAFPUtilQueryNetwork(void)
{
    if (TLIBCFileLock(TLIB_LOCK_APPLE | LOCK_SH | LOCK_NB, 5) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_LOCK);
        return -1;
    }
    // Stays -1 unless a line with at least three words is read.
    int result = -1;
    TLIBSZLIST *words = TLIBCSzListAlloc(512);
    if (words != nullptr) {
        tarv::FilePtr fp(fopen(TARV_AFPD_CONF, "re"));
        if (!fp) {
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
        } else {
            char line[256] = "";
            if (fgets(line, sizeof line, fp.get()) != nullptr && TLIBCStrTok(line, " \t\n", &words) > 2) {
                // Each flag counts only in its own place: "x -tcp -ddp" gives both bits, "x -ddp
                // -tcp" gives 0.
                result = 0;
                if (std::strcmp(TLIBCSzListGet(words, 1), "-tcp") == 0)
                    result |= TARV_AFP_NET_TCP;
                if (std::strcmp(TLIBCSzListGet(words, 2), "-ddp") == 0)
                    result |= TARV_AFP_NET_DDP;
            }
        }
        TLIBCSzListFree(words);
    }
    // A failed unlock turns even a good mask into -1.
    if (TLIBCFileUnlock(TLIB_LOCK_APPLE) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_UNLOCK);
        return -1;
    }
    return result;
}
