/*
 * Releases the old record and the plugin inside a hook record; the hook record itself is left to
 * its owner.
 */
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/plugin.h"
#include "tarv/share.h"

int ShareSetPluginExit(TARVSHAREPLUGIN *pHook)
{
    if (pHook == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TARVShareFree(pHook->pOldShare);
    // Cleared so that a later cleanup does not free the record twice.
    pHook->pOldShare = nullptr;
    if (TARVPluginExit(&pHook->plugin) != 0) {
        TARV_LOG(LOG_ERR, "Fail to do plugin exit" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
