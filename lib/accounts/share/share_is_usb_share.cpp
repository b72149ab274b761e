/*
 * Tells whether a share's record is a USB one; a null or unknown name gives 0.
 */
#include "share/share_internal.h"
#include "tarv/share.h"

int ShareIsUSBShare(const char *szName)
{
    if (szName == nullptr)
        return 0;
    TARVSHARE *share = nullptr;
    const bool usb = TARVShareGet(szName, &share) == 0 && tarv::share::IsUsbShareRecord(share);
    TARVShareFree(share);
    return usb ? 1 : 0;
}
