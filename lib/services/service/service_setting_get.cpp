/*
 * Builds the full setting of one service from a static table row and the live system. The row is
 * copied to the caller and then completed in order: folder name by kind, support, link value and
 * volume, and last whether that volume is external. The return value is that of the link lookup:
 * negative for failure, 1 when the link exists.
 */
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/share.h"
#include "tarv/service_link.h"
#include "tarv/volume.h"

namespace {

// Fields not passed in stay zero, among them excludedFs, so a fresh row rules out no file system.
// Text longer than its field is cut.
TARV_SERVICE_SETTING Row(int id, const char *share, const char *link, const char *runKey, int kind, int supported,
                         int flag, int volumeKinds)
{
    TARV_SERVICE_SETTING r{};
    r.id = id;
    snprintf(r.szShareName, sizeof r.szShareName, "%s", share);
    snprintf(r.szLinkPath, sizeof r.szLinkPath, "%s", link);
    snprintf(r.szRunKey, sizeof r.szRunKey, "%s", runKey);
    r.kind = kind;
    r.blSupported = supported;
    r.flag = flag;
    r.volumeKinds = volumeKinds;
    return r;
}

// The process-wide table; models with USB volumes widen it in place at the first query.
TARV_SERVICE_SETTING g_table[TARV_SERVICE_ID_MAX + 1] = {
    {},
    Row(1, "web", "/var/services/web", "runweb", 1, 0, 1, 1),
    Row(2, "photo", "/var/services/photo", "runphoto", 1, 0, 1, 1),
    Row(3, "NetStash", "/var/services/NetStash", "runnetbkp", 1, 0, 1, 1),
    Row(4, "download", "/var/services/download", "download_enabled", 0, 0, 1, 13),
    Row(5, "video", "/var/services/video", "runmediaservice", 1, 0, 1, 1),
    Row(6, "music", "/var/services/music", "runmediaservice", 1, 0, 1, 1),
    Row(7, "mysql", "/var/services/mysql", "runmysql", 2, 0, 1, 1),
    Row(8, "spool", "/var/services/printer", "", 0, 1, 0, 1),
    Row(9, "camwatch", "/var/services/camwatch", "runcamwatch", 1, 0, 1, 1),
    Row(10, "homes", "/var/services/homes", "userHomeEnable", 1, 1, 0, 1),
    Row(11, "pgsql", "/var/services/pgsql", "runpgsql", 2, 1, 1, 1),
};

// Every file system but ext4 (bits 0 to 8 without bit 3).
constexpr int kUsbExcludedFs = 0x1F7;

}  // namespace

int TARVServiceSettingGet(int id, TARV_SERVICE_SETTING *pSetting)
{
    if (pSetting == nullptr || id <= 0 || id > TARV_SERVICE_ID_MAX) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Runs at each query on such models and writes the same values again. The kinds are replaced,
    // not added to: the download row goes from 13 to VOLUME_KIND_USB alone.
    if (TLIBCConfDefaultIsYes("support_usb_volume")) {
        for (int i = 1; i <= TARV_SERVICE_ID_MAX; ++i) {
            g_table[i].volumeKinds = VOLUME_KIND_USB;
            g_table[i].excludedFs = kUsbExcludedFs;
        }
        // Only the kinds go back to internal; the ext4-only exclusion from the loop stays on this
        // row.
        g_table[SERV_SHARE_ID_PGSQL].volumeKinds = VOLUME_KIND_INTERNAL;
    }
    *pSetting = g_table[id];
    switch (pSetting->kind) {
    case TARV_SERVICE_KIND_SHARE: {
        TARVSHARE *share = nullptr;
        // The name held by the share itself wins; the table's name serves when the lookup fails.
        // It is copied before the free because it belongs to share.
        const char *name = TARVShareGet(pSetting->szShareName, &share) == 0 && share != nullptr && share->szName != nullptr
                               ? share->szName
                               : pSetting->szShareName;
        snprintf(pSetting->szFolder, sizeof pSetting->szFolder, "%s", name);
        TARVShareFree(share);
        break;
    }
    case TARV_SERVICE_KIND_HIDDEN:
        snprintf(pSetting->szFolder, sizeof pSetting->szFolder, "@%s", pSetting->szShareName);
        break;
    case TARV_SERVICE_KIND_DATABASE:
        snprintf(pSetting->szFolder, sizeof pSetting->szFolder, "@database/%s", pSetting->szShareName);
        break;
    default:
        break;
    }
    // Support is only raised here: rows 8, 10 and 11 start at 1 and keep it whatever the check
    // says.
    if (TARVServiceIsSupport(id) > 0)
        pSetting->blSupported = 1;
    const int link = TARVServiceVolumeGetByLink(pSetting->szLinkPath, pSetting->szLinkValue,
                                                sizeof pSetting->szLinkValue, pSetting->szVolumePath,
                                                sizeof pSetting->szVolumePath);
    if (link < 0)
        return -1;
    if (link == 1)
        pSetting->blLinkExists = 1;
    if (pSetting->szVolumePath[0] != '\0') {
        // Cleared so that the code logged below does not come from an earlier call. A failed parse
        // is only logged and leaves blOnExternalVolume at 0.
        TLIBCErrSetCode(0);
        VOLUME_NUM_INFO info{};
        if (TARVVolumeMountPathParse(pSetting->szVolumePath, &info) <= 0)
            TARV_LOG(LOG_ERR, "Failed to check volume type: path=[%s], tarverr=0x%04X", pSetting->szVolumePath,
                     TLIBCErrGet());
        else if (info.kind == VOLUME_KIND_USB || info.kind == VOLUME_KIND_SATA)
            pSetting->blOnExternalVolume = 1;
    }
    return link;
}
