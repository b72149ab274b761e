/*
 * Works out the status bits for a share from its name and the system defaults; a null name gives
 * 0.
 */
#include <strings.h>

#include <initializer_list>

#include "share/service_hooks.h"
#include "tarv/conf.h"
#include "tarv/share.h"

uint32_t TARVShareDefaultStatusGet(const char *szName)
{
    if (szName == nullptr)
        return 0;
    uint32_t status = 0;
    if (TLIBCConfDefaultIsYes("support_usb_volume"))
        status |= TARV_SHARE_STATUS_EDIT_ACL;
    if (tarv::share::ServiceIdGet(szName) > 0)
        status |= TARV_SHARE_STATUS_SERVICE;
    for (const char *media : {"photo", "video", "music", "homes"}) {
        // The comparison ignores case, so Photo counts as photo.
        if (strcasecmp(szName, media) == 0)
            status |= TARV_SHARE_STATUS_MEDIAINDEX;
    }
    return status;
}
