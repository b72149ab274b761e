/*
 * Finds the volume that holds a service's data, choosing the method by the row's kind. Share rows
 * are looked up through their share, hidden and database rows by scanning volumes, and other kinds
 * give -1. The chosen search's result is returned as is; for a scan that is 1 for found, 0 for not
 * found and -1 for an error. pList matters to the scan alone.
 */
#include <syslog.h>

#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/volume.h"

int TARVServiceDataSearch(const TARVVOLINFOLIST *pList, const TARV_SERVICE_SETTING *pSetting, char *szVolume,
                          int cbVolume)
{
    if (pSetting == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Zero means the row sets no kinds, and internal volumes are taken.
    int kinds = pSetting->volumeKinds != 0 ? pSetting->volumeKinds : VOLUME_KIND_INTERNAL;
    int excluded = pSetting->excludedFs;
    // Such a row's own limits are overridden: internal volumes, with an empty exclusion mask.
    if (pSetting->id == SERV_SHARE_ID_NONE) {
        kinds = VOLUME_KIND_INTERNAL;
        excluded = 0;
    }
    int rc = -1;
    switch (pSetting->kind) {
    case TARV_SERVICE_KIND_SHARE:
        rc = TARVServiceVolumeGetByShare(pSetting->szFolder, szVolume, cbVolume);
        if (rc < 0)
            syslog(LOG_ERR, "%s(%d)[%X] Failed to Get Volume by Share path for service: share name = %s",
                   __FILE_NAME__, __LINE__, TLIBCErrGet(), pSetting->szShareName);
        break;
    case TARV_SERVICE_KIND_HIDDEN:
    case TARV_SERVICE_KIND_DATABASE:
        rc = ServiceDataSearchAllVolumes(pList, pSetting->szFolder, szVolume, cbVolume, kinds, excluded);
        if (rc < 0)
            syslog(LOG_ERR, "%s(%d)[%X] Failed to Get Volume by Scan all volumes for service: share name = %s",
                   __FILE_NAME__, __LINE__, TLIBCErrGet(), pSetting->szShareName);
        break;
    default:
        syslog(LOG_ERR, "%s(%d)[%X] Bad Share type %d for service: share name = %s", __FILE_NAME__, __LINE__,
               TLIBCErrGet(), pSetting->kind, pSetting->szShareName);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        break;
    }
    return rc;
}
