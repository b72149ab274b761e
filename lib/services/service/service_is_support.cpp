/*
 * Answers whether a service id is supported by looking up its keys in /etc.defaults/tarvinfo.conf;
 * one key set to yes is enough.
 */
#include <strings.h>

#include <vector>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/service.h"

int TARVServiceIsSupport(int id)
{
    return tarv::OrOutOfMemory(-1, [&] {
        std::vector<const char *> keys;
        switch (id) {
        case SERV_SHARE_ID_WEB:
            keys = {"supportweb"};
            break;
        case SERV_SHARE_ID_PHOTO:
            keys = {"supportphoto", "supportmediaservice"};
            break;
        case SERV_SHARE_ID_NETBKP:
            keys = {"netbkp"};
            break;
        case SERV_SHARE_ID_DOWNLOAD:
            keys = {"support_download"};
            break;
        case SERV_SHARE_ID_VIDEO:
            keys = {"supportmediaservice"};
            break;
        case SERV_SHARE_ID_MUSIC:
            keys = {"supportmediaservice", "support_audio", "supportitunes"};
            break;
        case SERV_SHARE_ID_MYSQL:
            keys = {"supportmysql"};
            break;
        case SERV_SHARE_ID_CAMWATCH:
            keys = {"supportcamwatch"};
            break;
        // An id without a case leaves the list empty, so the loop reads nothing and the answer is
        // 0.
        default:
            break;
        }
        int yes = 0;
        for (const char *key : keys) {
            char value[8] = "";
            // The match ignores case, so YES counts too. For photo, supportphoto=no with
            // supportmediaservice=yes leaves the count at 1, hence the answer 1.
            if (TLIBCFileGetKeyValue("/etc.defaults/tarvinfo.conf", key, value, sizeof value, 0) > 0 &&
                strcasecmp(value, "yes") == 0)
                ++yes;
        }
        return yes > 0 ? 1 : 0;
    });
}
