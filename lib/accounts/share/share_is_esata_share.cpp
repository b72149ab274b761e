/*
 * Tells whether a share's record is an eSATA one; a null or unknown name gives 0.
 */
#include "share/share_internal.h"
#include "tarv/share.h"

int ShareIsESATAShare(const char *szName)
{
    if (szName == nullptr)
        return 0;
    TARVSHARE *share = nullptr;
    const bool esata = TARVShareGet(szName, &share) == 0 && tarv::share::IsEsataShareRecord(share);
    TARVShareFree(share);
    return esata ? 1 : 0;
}
