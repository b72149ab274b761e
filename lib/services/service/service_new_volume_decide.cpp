/*
 * Lets the list-based chooser enumerate the volumes itself by passing no list.
 */
#include "service/service_internal.h"

int TARVServiceNewVolumeDecide(const TARV_SERVICE_SETTING *pSetting, char *szVolume, int cbVolume)
{
    return ServiceNewVolumeDecideFromList(nullptr, pSetting, szVolume, cbVolume);
}
