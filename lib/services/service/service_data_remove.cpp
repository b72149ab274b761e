/*
 * Deletes the stored data of one service. A share row goes through share deletion; the other kinds
 * name a folder in their link value, which is removed only if IsServiceFolder accepts it. An empty
 * link, or a folder whose state is zero or less, counts as nothing to do and returns 0.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/mresult.h"
#include "tarv/proc.h"
#include "tarv/share.h"
#include "tarv/volume.h"

namespace {

// The link lives in "/var/services", which an older release left writable to everyone,
// and root removes what it names: only the folder the volume placement gives the row
// ("<volume root>/@<name>" or "<volume root>/@database/<name>") is removed.
bool IsServiceFolder(const TARV_SERVICE_SETTING &row, const std::string &value)
{
    VOLUME_PATH_INFO root{};
    if (TARVVolumePathParse(value.c_str(), &root) != 0)
        return false;
    const std::string_view rootPath(root.szRootPath);
    // The root must be a literal prefix of the value, because the rest is cut off by its length
    // below.
    if (value.compare(0, rootPath.size(), rootPath) != 0)
        return false;
    // The root itself must be plain: no "." or ".." component leads elsewhere.
    for (size_t start = 1; start <= rootPath.size();) {
        // Starting at 1 skips the leading slash, so "/volume1" has the single part "volume1".
        // "/a//b", "/a/" and "/" each yield an empty part and are refused.
        const size_t end = std::min(rootPath.find('/', start), rootPath.size());
        const std::string_view part = rootPath.substr(start, end - start);
        if (part == "." || part == ".." || part.empty())
            return false;
        start = end + 1;
    }
    const std::string name(tarv::service::FieldText(row.szShareName));
    // The name must be one path component, or the expected path built from it could itself lead
    // out of the volume.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    // With root "/volume1" and name "db1", a hidden row needs "/volume1/@db1" and a database row
    // "/volume1/@database/db1". The comparison is of the whole rest, so a trailing slash or a
    // subfolder is refused.
    const std::string rest = value.substr(rootPath.size());
    if (row.kind == TARV_SERVICE_KIND_HIDDEN)
        return rest == "/@" + name;
    if (row.kind == TARV_SERVICE_KIND_DATABASE)
        return rest == "/@database/" + name;
    return false;
}

int RemoveShare(const TARV_SERVICE_SETTING &row)
{
    TLIBMRESULT *result = TLIBCMResultAlloc();
    if (result == nullptr)
        return -1;
    TARVSHARE *share = nullptr;
    int rc = -1;
    if (TARVShareGet(row.szShareName, &share) != 0 || share == nullptr || share->szName == nullptr) {
        TARV_LOG(LOG_ERR, "[%X]TARVShareGetCaseLess , ShareName=%s", TLIBCErrGet(), row.szShareName);
        TLIBC_ERR_SET(TLIB_ERR_SHARE_NOT_FOUND);
    } else {
        const char *names[] = {share->szName};
        if (TARVShareDelete(names, 1, 1, &result) != 0) {
            TARV_LOG(LOG_ERR, "[%X] Failed to remove share %s", TLIBCErrGet(), share->szName);
        } else {
            // File sharing is reloaded only after the share is deleted, and the reload's result
            // does not change rc.
            TLIBServiceFileSharingReload();
            rc = 0;
        }
    }
    // Both outcomes meet here. The delete call got the address of result, so the pointer is freed
    // as it stands now.
    TLIBCMResultFree(result);
    TARVShareFree(share);
    return rc;
}

}  // namespace

int TARVServiceDataRemove(const TARV_SERVICE_SETTING *pSetting)
{
    if (pSetting == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (pSetting->kind == TARV_SERVICE_KIND_SHARE)
        return RemoveShare(*pSetting);
    return tarv::OrOutOfMemory(-1, [&] {
        const std::string value(tarv::service::FieldText(pSetting->szLinkValue));
        if (value.empty())
            return 0;
        // Must stay ahead of the recursive removal, which takes whatever path it is given.
        if (!IsServiceFolder(*pSetting, value)) {
            TARV_LOG(LOG_ERR, "Refuse to remove [%s]: not the folder of service %s", value.c_str(),
                     pSetting->szShareName);
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        if (TARVShareCheckFolderState(value.c_str()) <= 0)
            return 0;
        // A removal that ends with a failure status has left data behind.
        if (TLIBCExec("/bin/rm", "-Rf", value.c_str(), nullptr, nullptr) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_REMOVE);
            TARV_LOG(LOG_ERR, "Failed to rmdir : %s", value.c_str());
            return -1;
        }
        return 0;
    });
}
