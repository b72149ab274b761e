/*
 * Works out where a service's folder belongs on a given volume, creates the folder if needed,
 * moves existing data there and points the service link at it. The service's settings row decides
 * the form of the path and whether there is anything to move. The steps run in that order and the
 * first failure returns -1, so the link is not switched before the folder and the data are in
 * place.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

int TARVServiceVolumeSet(int id, const char *szVolPath)
{
    // The null test has to come first, as the second test reads the first character.
    if (!TLIBC_CHECK_ARG(((void *)0) != szVolPath) || !TLIBC_CHECK_ARG(0 != *szVolPath))
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        // "/volume1/" is the volume "/volume1": compared as given, the data would be moved
        // onto itself.
        std::string volume(szVolPath);
        while (volume.size() > 1 && volume.back() == '/')
            volume.pop_back();

        TARV_SERVICE_SETTING row{};
        if (TARVServiceSettingGet(id, &row) < 0) {
            TARV_LOG(LOG_ERR, "[%X] Failed to Get info of service id = %d: VolPath = %s", TLIBCErrGet(), id,
                     szVolPath);
            return -1;
        }
        // The stored path is trimmed the same way, so a trailing "/" on either side does not count
        // as a difference.
        std::string current(tarv::service::FieldText(row.szVolumePath));
        while (current.size() > 1 && current.back() == '/')
            current.pop_back();

        bool moveData = false;
        bool setLink = true;
        // With a link in place, "/volume1" to "/volume2" sets both flags and "/volume1" to
        // "/volume1" clears both. Without one, nothing is moved and the link is written.
        if (row.blLinkExists == 1) {
            moveData = volume != current;
            setLink = moveData;
        }

        char target[4096];
        int n = -1;
        bool create = false;
        switch (row.kind) {
        case TARV_SERVICE_KIND_SHARE: {
            TARVSHARE *share = nullptr;
            // A share that is found supplies its own name for the path and needs no creation. A
            // failed lookup falls back to the name in the row and asks for the folder to be
            // created.
            if (TARVShareGet(row.szShareName, &share) == 0 && share != nullptr && share->szName != nullptr) {
                n = snprintf(target, sizeof target, "%s/%s", volume.c_str(), share->szName);
            } else {
                n = snprintf(target, sizeof target, "%s/%s", volume.c_str(), row.szShareName);
                create = true;
            }
            TARVShareFree(share);
            break;
        }
        case TARV_SERVICE_KIND_HIDDEN:
            n = snprintf(target, sizeof target, "%s/@%s", volume.c_str(), row.szShareName);
            break;
        case TARV_SERVICE_KIND_DATABASE:
            // Volume "/volume2" and row name "main" give "/volume2/@database/main", the layout
            // TARVServiceVolumeGetByLink takes apart again.
            n = snprintf(target, sizeof target, "%s/@%s/%s", volume.c_str(), "database", row.szShareName);
            break;
        default:
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            TARV_LOG(LOG_ERR, "Error share type for service = %d", id);
            return -1;
        }
        // snprintf returns the length it needed, so 4096 or more means that target was cut.
        if (n < 0 || static_cast<size_t>(n) >= sizeof target) {
            TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
            TARV_LOG(LOG_ERR, "The folder of %s on %s does not fit %zu bytes", row.szShareName, volume.c_str(),
                     sizeof target);
            return -1;
        }
        // The share lookup has already settled this for a share; for the other kinds the folder
        // itself is checked.
        if (row.kind != TARV_SERVICE_KIND_SHARE)
            create = TARVShareCheckFolderState(target) <= 0;
        if (create && TARVServiceFolderCreate(&row, target) != 0) {
            TARV_LOG(LOG_ERR, "[%X] Failed to TARVServiceVolumeSet : VolPath = %s , szVol=%s", TLIBCErrGet(), target,
                     row.szShareName);
            return -1;
        }

        if (moveData && TARVServiceVolumeChange(&row, volume.c_str()) < 0)
            return -1;
        if (setLink && TARVServiceLinkSet(id, target) != 0) {
            TARV_LOG(LOG_ERR, "[%X] Failed to Set link for sharename = %s", TLIBCErrGet(), target);
            return -1;
        }
        return 0;
    });
}
