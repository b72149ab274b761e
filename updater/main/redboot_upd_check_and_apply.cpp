#include <syslog.h>
#include <unistd.h>

#include "libconfigupdate/execute.h"
#include "updater/updater.h"

static constexpr char kBootLoaderScript[] = "uboot_do_upd.sh";

// Runs the patch's boot-loader script from the patch directory; its own exit status
// is deliberately not examined, only whether it could be run at all.
int TARVRedBootUpdCheckAndApply(void)
{
    if (access(kBootLoaderScript, F_OK) != 0) {
        syslog(LOG_ERR, "%s:%d %s(%d): Skip bootloader update, no %s exists", __FILE_NAME__, __LINE__,
               __func__, __LINE__, kBootLoaderScript);
        return 0;
    }
    static constexpr char kCommand[] = "/bin/sh uboot_do_upd.sh";
    tarv::proc::RunSpec spec;
    spec.argv = {"/bin/sh", kBootLoaderScript};
    tarv::proc::RunResult r = updt::RunBounded(spec, kCommand);
    if (r.end != tarv::proc::RunEnd::kExited && r.end != tarv::proc::RunEnd::kSignaled) {
        syslog(LOG_ERR, "%s:%d %s(%d):Execute %s Error", __FILE_NAME__, __LINE__, __func__, __LINE__,
               kCommand);
        return -1;
    }
    return 0;
}
