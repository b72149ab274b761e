/*
 * Turns a share name, in upper or lower case, into its service id. A listed name gives its id when
 * the service is supported; an unknown name, an unsupported service and a failed support query all
 * give 0, and just a null or empty name sets the error here.
 */
#include <strings.h>

#include "tarv/error.h"
#include "tarv/service.h"

int TARVServiceIdGet(const char *szName)
{
    if (szName == nullptr || szName[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // The home service has no support key: the table marks it supported on every model.
    if (strcasecmp(szName, "homes") == 0)
        return SERV_SHARE_ID_HOMES;
    static const struct {
        const char *name;
        int id;
    } kShares[] = {
        {"web", SERV_SHARE_ID_WEB},     {"photo", SERV_SHARE_ID_PHOTO}, {"NetStash", SERV_SHARE_ID_NETBKP},
        {"video", SERV_SHARE_ID_VIDEO}, {"music", SERV_SHARE_ID_MUSIC}, {"camwatch", SERV_SHARE_ID_CAMWATCH},
    };
    for (const auto &s : kShares) {
        if (strcasecmp(szName, s.name) == 0)
            return TARVServiceIsSupport(s.id) > 0 ? s.id : 0;
    }
    return 0;
}
