/*
 * Passes questions about shares to a function table registered at run time, which must stay alive
 * while registered. While none is set, ShareOfPath returns false without touching *share and
 * IsShareRecycle returns 0, each with a log line.
 */
#include <syslog.h>

#include "common/log.h"
#include "index/share_hooks.h"

namespace tarv::index {
namespace {

constinit const ShareHooks *g_hooks = nullptr;

}  // namespace

void SetShareHooks(const ShareHooks *hooks)
{
    g_hooks = hooks;
}

const ShareHooks *GetShareHooks()
{
    return g_hooks;
}

bool ShareOfPath(const char *szPath, PathShare *share)
{
    if (g_hooks == nullptr) {
        TARV_LOG(LOG_ERR, "No share hook registered for shareOfPath");
        return false;
    }
    return g_hooks->shareOfPath(szPath, share);
}

int IsShareRecycle(const char *szPath)
{
    if (g_hooks == nullptr) {
        TARV_LOG(LOG_ERR, "No share hook registered for isShareRecycle");
        return 0;
    }
    return g_hooks->isShareRecycle(szPath);
}

}  // namespace tarv::index
