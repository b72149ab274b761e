#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareDBEnumTypeMatched(TARVSHARE *pShare, int bits)
{
    if (pShare == nullptr || bits < 1 || bits > TARV_SHARE_ENUM_ALL) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The walk holds the share lock and the record: no writer can change it meanwhile, so
    // the record itself answers what a second read by name would.
    const bool usb = tarv::share::IsUsbShareRecord(pShare);
    const bool esata = tarv::share::IsEsataShareRecord(pShare);
    if ((bits & TARV_SHARE_ENUM_USB) && usb)
        return 0;
    if ((bits & TARV_SHARE_ENUM_ESATA) && esata)
        return 0;
    if ((bits & TARV_SHARE_ENUM_INTERNAL) && !usb && !esata && !(pShare->status & TARV_SHARE_STATUS_ENCRYPTED))
        return 0;
    if ((bits & TARV_SHARE_ENUM_LOCKED) && (pShare->status & 3) == 3)
        return 0;
    if ((bits & TARV_SHARE_ENUM_MOUNTED) && (pShare->status & 3) == 2)
        return 0;
    return -1;
}
