/*
 * Switches PPPoE on or off by storing "pppoe_enable" first and then running the matching adsl
 * tool. A failed start puts the setting back to "no"; a failed write tries to store the opposite
 * value and gives -1.
 */
#include "proc/tool.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/service.h"

namespace {

int RunPPPoETool(const char *path)
{
    tarv::proc::ToolSpec spec;
    spec.argv = {path};
    return tarv::proc::RunTool(spec).status;
}

}  // namespace

int TLIBServicePPPoEEnable(int op)
{
    if (!TLIBC_CHECK_ARG(op == 1 || op == 0))
        return -1;
    if (op == 1) {
        if (TLIBCINFOSetKeyValue("pppoe_enable", "yes") == 0) {
            const int rc = RunPPPoETool("/usr/sbin/adsl-start");
            if (rc == 0)
                return 0;
            TLIBCINFOSetKeyValue("pppoe_enable", "no");
            // Status 19 reaches the caller as it is; other failures become -1.
            return rc == 19 ? 19 : -1;
        }
        TLIBCINFOSetKeyValue("pppoe_enable", "no");
        return -1;
    }
    if (TLIBCINFOSetKeyValue("pppoe_enable", "no") != 0) {
        TLIBCINFOSetKeyValue("pppoe_enable", "yes");
        return -1;
    }
    // The status is dropped: off counts as done once it is stored.
    RunPPPoETool("/usr/sbin/adsl-stop");
    return 0;
}
