/*
 * Sets a service's volume, keeping the current one when the link exists and deciding on a new one
 * when it does not.
 */
#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"

int ServiceShareSetByID(int id)
{
    TARV_SERVICE_SETTING row{};
    if (TARVServiceSettingGet(id, &row) < 0)
        return -1;
    char chosen[52] = {};
    const char *volume = row.szVolumePath;
    if (row.blLinkExists != 1) {
        // A result of 0 means no volume was chosen, so it fails too.
        if (TARVServiceNewVolumeDecide(&row, chosen, sizeof chosen) <= 0)
            return -1;
        volume = chosen;
    }
    if (TARVServiceVolumeSet(id, volume) < 0) {
        TARV_LOG(LOG_ERR, "Failed to set service share %s: volume = %s", row.szShareName, volume);
        return -1;
    }
    return 0;
}
