/*
 * Hands a share's name and path to DestFolderSet; a null share clears the stored destination.
 */
#include "tarv/share.h"
#include "tarv/usbcopy.h"
#include "usbcopy/dest_folder_set.h"

int USBCopySetDestFolder(int type, const TARVSHARE *pShare)
{
    return tarv::usbcopy::DestFolderSet(type, pShare != nullptr ? pShare->szName : nullptr,
                                        pShare != nullptr ? pShare->szPath : nullptr);
}
