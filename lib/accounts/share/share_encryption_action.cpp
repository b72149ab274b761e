/*
 * Entry point for the encryption actions on a share: it checks the request, then picks the handler
 * from a table by action number. Lock and mount also run scripts before and after the handler,
 * with the share's path and the result in a hook record; the other actions go straight to their
 * handler. Failures come back as -1.
 */
#include <syslog.h>

#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "share/share_encryption_steps.h"
#include "share/share_internal.h"
#include "share/share_step_hooks.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace tarv::share::encryption {

// TARVShareEncryptionAction lets an empty name through, so a step that needs one has to ask here.
bool HasName(const TARVSHAREENCINFO *req)
{
    if (req->szShareName[0] != '\0')
        return true;
    TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
    return false;
}

bool EncryptionPathFound(TARVSHAREENCINFO *req)
{
    if (TARVShareEncryptionPathGet(req) == 0)
        return true;
    TARV_LOG(LOG_ERR, "get EncPath failed.");
    return false;
}

namespace {

using Action = int (*)(TARVSHAREENCINFO *);

// By action number.
constexpr Action kActions[] = {nullptr,   ShareEncryptUnmountAndLock, Mount,     ShareEncryptKeyWrap,
                               KeyVerify, Export,  TARVShareEncryptionPathGet, RenameKey,
                               RemoveForDecrypt, RemoveForDelete};
constexpr int kLastAction = TARV_SHARE_ENC_ACTION_DELETE_CLEAN;
// This proves the count only, ten entries for a last number of 9. The order has to be kept in step
// with the action numbers by hand, or a request runs another action's handler.
static_assert(sizeof kActions / sizeof kActions[0] == kLastAction + 1);

int RunAction(int action, TARVSHAREENCINFO *req)
{
    // The lower bound keeps the null entry at index 0 from being called.
    if (action < TARV_SHARE_ENC_ACTION_LOCK || action > kLastAction) {
        TARV_LOG(LOG_ERR, "Unknown action: %d", action);
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        return -1;
    }
    return kActions[action](req);
}

// The share path the scripts are given: the request's record's, else the stored share's.
bool HookSharePath(const TARVSHAREENCINFO *req, TARVSHAREENCPLUGIN *hook)
{
    const TARVSHARE *share = req->pShare;
    // Declared outside the block, because share may point into the record it owns until the path
    // is copied at the end.
    tarv::ShareOwner read;
    if (share == nullptr) {
        TARVSHARE *got = nullptr;
        const int rc = TARVShareGet(req->szShareName, &got);
        // Ownership is taken before rc is looked at, so a record handed out along with an error is
        // released too.
        read.reset(got);
        if (rc != 0) {
            TARV_LOG(LOG_ERR, "TARVShareGet(%s) failed, tarverr=0x%04X", req->szShareName, TLIBCErrGet());
            return false;
        }
        share = got;
    }
    // A missing path is copied as an empty one, which ShareEncryptPluginRun then refuses as a bad
    // parameter.
    return EncryptCopy(hook->szSharePath, sizeof hook->szSharePath, share->szPath != nullptr ? share->szPath : "");
}

// A lock or a mount between the "share_encryption_action" scripts run before and after
// it. A hook record that cannot be made skips the action.
int WithHooks(int action, TARVSHAREENCINFO *req)
{
    HookRecord<TARVSHAREENCPLUGIN, ShareEncryptPluginRun> hooks;
    TARVSHAREENCPLUGIN *hook = hooks.Make();
    if (hook == nullptr)
        return -1;
    hook->action = action;
    hook->pRequest = req;
    // The path must be in the record before the scripts start, as they receive it. If either call
    // fails the action is not run and the result is -1.
    const int result =
        HookSharePath(req, hook) && hooks.Start("share_encryption_action") ? RunAction(action, req) : -1;
    // Finish gets the result even when the action was skipped.
    hooks.Finish(result);
    return result;
}

}  // namespace
}  // namespace tarv::share::encryption

int TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION action, TARVSHAREENCINFO *pRequest)
{
    using namespace tarv::share::encryption;
    // Cleared first, so that a code found after the call does not stem from an earlier one.
    TLIBCErrSetCode(0);
    if (pRequest == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Key, backup and export paths are built from the name: it must not lead out of their
    // folders.
    if (std::memchr(pRequest->szShareName, '\0', sizeof pRequest->szShareName) == nullptr ||
        (pRequest->szShareName[0] != '\0' && !tarv::share::EncryptNameUsable(pRequest->szShareName))) {
        // The precision bounds the print, since one way to get here is a name without a
        // terminator.
        TARV_LOG(LOG_ERR, "Invaild Argument (share name)=[%.*s]", static_cast<int>(sizeof pRequest->szShareName),
                 pRequest->szShareName);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        if (action == TARV_SHARE_ENC_ACTION_LOCK || action == TARV_SHARE_ENC_ACTION_MOUNT)
            return WithHooks(action, pRequest);
        return RunAction(action, pRequest);
    });
}
