#include <syslog.h>

#include <cstdio>
#include <memory>

#include "common/log.h"
#include "share/share_delete_steps.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace tarv::share::deletion {

// An encrypted share's mount, keys and encrypted data go; a failure of that is only logged.
bool RemoveEncryption(Share &share)
{
    auto request = std::make_unique<TARVSHAREENCINFO>();
    const int n = snprintf(request->szShareName, sizeof request->szShareName, "%s", share.record->szName);
    if (n < 0 || n >= static_cast<int>(sizeof request->szShareName)) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return false;
    }
    request->pShare = share.record.get();
    if (TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_DELETE_CLEAN, request.get()) != 0)
        TARV_LOG(LOG_ERR, "Failed to remove the encrypted data of share %s" TLIBC_ERR_FMT, share.record->szName,
                 TLIBC_ERR_ARGS);
    return true;
}

}  // namespace tarv::share::deletion
