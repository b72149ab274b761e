#include <syslog.h>
#include <unistd.h>

#include <string>

#include "common/log.h"
#include "libconfigupdate/execute.h"
#include "updater/updater.h"

static constexpr char kBootLoaderScript[] = "uboot_do_upd.sh";

// Runs the patch's boot-loader script from the patch directory; its own exit status
// is deliberately not examined, only whether it could be run at all.
int TARVRedBootUpdCheckAndApply(UPDT_RUN *run)
{
    const std::string script = std::string(run->szPatchDir) + "/" + kBootLoaderScript;
    if (access(script.c_str(), F_OK) != 0) {
        TARV_LOG(LOG_ERR, "%s(%d): Skip bootloader update, no %s exists",
                 __func__, __LINE__, kBootLoaderScript);
        return 0;
    }
    static constexpr char kCommand[] = "/bin/sh uboot_do_upd.sh";
    tarv::proc::RunSpec spec;
    spec.argv = {"/bin/sh", kBootLoaderScript};
    tarv::proc::RunResult r = updt::RunBounded(spec, kCommand, run->szPatchDir);
    if (r.end != tarv::proc::RunEnd::kExited && r.end != tarv::proc::RunEnd::kSignaled) {
        TARV_LOG(LOG_ERR, "%s(%d):Execute %s Error", __func__, __LINE__,
                 kCommand);
        return -1;
    }
    return 0;
}
