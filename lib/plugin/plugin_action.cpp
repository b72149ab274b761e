#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>

#include "plugin_internal.h"
#include "proc/proc_internal.h"
#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/plugin.h"
#include "tarv/proc.h"

namespace {

const char kScriptPath[] = "/sbin:/bin:/usr/sbin:/usr/bin:/usr/tarv/sbin:/usr/tarv/bin:/usr/local/sbin:/usr/local/bin";

// The scripts see the fixed PATH and the record's variables, nothing of the caller's.
bool BuildEnvironment(TLIBSZHASH *args)
{
    TLIBSZLIST *keys = TLIBCSzListAlloc(1024);
    if (keys == nullptr || TLIBCSzHashEnumKey(args, &keys) < 0) {
        TLIBCSzListFree(keys);
        return false;
    }
    bool ok = clearenv() == 0 && setenv("PATH", kScriptPath, 1) == 0;
    for (int i = 0; ok && i < keys->nItem; ++i) {
        const char *key = TLIBCSzListGet(keys, i);
        const char *value = key != nullptr ? TLIBCSzHashGetValue(args, key) : nullptr;
        ok = value != nullptr && setenv(key, value, 1) == 0;
    }
    TLIBCSzListFree(keys);
    return ok;
}

[[noreturn]] void RunScripts(int action, TARVPLUGIN *plugin)
{
    if (!BuildEnvironment(plugin->pArgs))
        _exit(1);
    const char *arg = action == TARV_PLUGIN_ACTION_PRE ? "--pre" : "--post";
    const int count = plugin->pScripts != nullptr ? plugin->pScripts->nItem : 0;
    for (int i = 0; i < count; ++i) {
        const char *script = TLIBCSzListGet(plugin->pScripts, i);
        struct stat st {};
        bool runnable = script != nullptr && *script != '\0' && stat(script, &st) == 0 && S_ISREG(st.st_mode);
        if (!runnable)
            TLIBC_ERR_SET(TLIB_ERR_NO_SUCH_FILE);
        // The script's own exit status is its business; an overrun is logged like a failure
        // to start, and the next script still runs.
        if (!runnable || TLIBCProcTimedExecWithEnv(tarv::plugin::kScriptTimeoutSec, script, arg, nullptr) < 0)
            syslog(LOG_ERR, "%s:%d Fail to execute service plugin script (%s %d) " TLIBC_ERR_FMT, __FILE_NAME__,
                   __LINE__, script != nullptr ? script : "", action, TLIBC_ERR_ARGS);
    }
    _exit(0);
}

}  // namespace

int TARVPluginAction(int action, TARVPLUGIN *pPlugin)
{
    TARV_PLUGIN_KEEP_CALLER_ERROR();
    if (pPlugin == nullptr || (action != TARV_PLUGIN_ACTION_PRE && action != TARV_PLUGIN_ACTION_POST)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        syslog(LOG_ERR, "%s:%d Plugin action Failed " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, TLIBC_ERR_ARGS);
        return -1;
    }
    if (!pPlugin->blInit)
        return 0;

    // The child is waited for, whatever the caller does with SIGCHLD.
    tarv::proc::WaitableChildren waitable;
    int pid = TLIBCProcFork();
    if (pid < 0) {
        TLIBC_ERR_SET(TLIB_ERR_FORK);
        syslog(LOG_ERR, "%s:%d Plugin action Failed " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, TLIBC_ERR_ARGS);
        return -1;
    }
    if (pid == 0)
        RunScripts(action, pPlugin);

    // A child killed by a signal, or one that could not be waited for, has failed.
    if (tarv::proc::WaitExitStatus(pid, false) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        syslog(LOG_ERR, "%s:%d Plugin action Failed " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
