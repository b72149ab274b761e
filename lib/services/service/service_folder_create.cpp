/*
 * Makes the folder a service keeps its data in. For the share kind it describes the folder in a
 * TARVSHARE, stores that and has the file sharing services reload; for the other kinds it creates
 * a plain directory with the fixed owner and mode. A share that exists already is no failure, so
 * the call can be repeated.
 */
#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/fs.h"
#include "tarv/share.h"

namespace {

constexpr int kServiceUid = 1024;
constexpr int kServiceGid = 100;

}  // namespace

int TARVServiceFolderCreate(const TARV_SERVICE_SETTING *psInfo, const char *szSharePath)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != psInfo) || !TLIBC_CHECK_ARG(((void *)0) != szSharePath) ||
        !TLIBC_CHECK_ARG(0 != *szSharePath))
        return -1;
    if (psInfo->kind < 0 || psInfo->kind > TARV_SERVICE_KIND_DATABASE) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (psInfo->kind != TARV_SERVICE_KIND_SHARE) {
        if (TARVFSMkdirP(szSharePath, nullptr, 1, kServiceUid, kServiceGid, 0755) != 0) {
            TARV_LOG(LOG_ERR, "Failed to prepare path [%s] " TLIBC_ERR_FMT, szSharePath, TLIBC_ERR_ARGS);
            return -1;
        }
        return 0;
    }

    // The camera recordings are read-only to everyone, the administrator included.
    const bool camwatch = psInfo->id == SERV_SHARE_ID_CAMWATCH;
    // The name field may fill its array without a terminator. The copy has the same size, so such
    // a full name loses its last character.
    char name[sizeof psInfo->szShareName];
    tarv::service::CopyCut(name, tarv::service::FieldText(psInfo->szShareName));
    char comment[] = "System default shared folder";
    // The share's text fields take writable pointers, so the literals are given as local arrays,
    // which stay valid until TARVShareSet has returned.
    char empty[] = "";
    char admin[] = "admin";
    TARVSHARE share{};
    share.szName = name;
    share.szComment = comment;
    share.szPath = const_cast<char *>(szSharePath);
    share.szDenyList = empty;
    share.szRWList = camwatch ? empty : admin;
    share.szROList = camwatch ? admin : empty;
    share.fType = camwatch ? TARV_SHARE_FTYPE_RO : TARV_SHARE_FTYPE_RW;
    share.blBrowseable = 1;
    share.ftpDisable = 0;
    share.status = TARVShareDefaultStatusGet(name);
    share.lenEncKey = 32;
    if (TARVShareSet(nullptr, &share, nullptr) != 0 && TLIBCErrGet() != TLIB_ERR_SHARE_EXISTS) {
        TARV_LOG(LOG_ERR, "[%X] failed to Set share", TLIBCErrGet());
        return -1;
    }
    TLIBServiceFileSharingReload();
    return 0;
}
