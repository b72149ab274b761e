/*
 * Passes share lookups to a registered hook table; SetShareHooks must come first, or ShareGet
 * fails as not supported.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/error.h"
#include "usbcopy/share_hooks.h"

namespace tarv::usbcopy {
namespace {

// Only the pointer is kept, so the registered table must outlive its use.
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

int ShareGet(const char *szName, std::string *name, std::string *path)
{
    if (g_hooks == nullptr) {
        TARV_LOG(LOG_ERR, "No share hook registered for shareGet");
        TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
        return -1;
    }
    return g_hooks->shareGet(szName, name, path);
}

}  // namespace tarv::usbcopy
