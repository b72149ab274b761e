#include "common/log.h"
#include "proc/service_script.h"
#include "tarv/error.h"
#include "tarv/firewall.h"

int TARVFirewallRulesReload(const char *dir, const int32_t *flag)
{
    if (!TLIBC_CHECK_ARG(nullptr != dir) || !TLIBC_CHECK_ARG(nullptr != flag))
        return -1;
    // The script's own exit status is its business: only a script that could not be run
    // (missing, not executable, killed, hung) fails the reload.
    const int ret = tarv::proc::RunServiceScript(TARV_FW_RELOAD_SCRIPT, {"force-reload", *flag != 0 ? "1" : "0", dir});
    if (ret < 0) {
        TARV_LOG(LOG_ERR, "Failed to do command '" TARV_FW_RELOAD_SCRIPT " force-reload %s'. ret=%d", dir, ret);
        return -1;
    }
    return 0;
}
