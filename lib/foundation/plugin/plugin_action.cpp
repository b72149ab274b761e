#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "plugin_internal.h"
#include "proc/run.h"
#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/plugin.h"
#include "tarv/proc.h"

namespace {

const char kScriptPath[] = "/sbin:/bin:/usr/sbin:/usr/bin:/usr/tarv/sbin:/usr/tarv/bin:/usr/local/sbin:/usr/local/bin";

// The scripts see the fixed PATH and the record's variables, nothing of the caller's. A
// variable that could not be set (an empty name, or one holding "=") fails the action.
bool BuildEnvironment(TLIBSZHASH *args, std::vector<std::string> &env)
{
    tarv::ListOwner keys(TLIBCSzListAlloc(1024));
    if (keys.p == nullptr || TLIBCSzHashEnumKey(args, keys.addr()) < 0)
        return false;
    env = {std::string("PATH=") + kScriptPath};
    bool ok = true;
    for (int i = 0; ok && i < keys.p->nItem; ++i) {
        const char *key = TLIBCSzListGet(keys.p, i);
        const char *value = key != nullptr ? TLIBCSzHashGetValue(args, key) : nullptr;
        ok = value != nullptr && *key != '\0' && strchr(key, '=') == nullptr;
        if (!ok)
            break;
        // A later setting of the same name wins, as with setenv.
        std::string prefix = std::string(key) + "=";
        if (prefix == "PATH=")
            env.front() = prefix + value;
        else
            env.push_back(prefix + value);
    }
    return ok;
}

// One script with its argument within the script time limit; false (the error record
// telling why) when it overran, was killed or could not be waited for. Its own exit
// status is its business.
bool RunScript(const char *script, const char *arg, const std::vector<std::string> &env)
{
    tarv::proc::RunSpec spec;
    spec.argv = {script, arg};
    spec.env = &env;
    spec.timeoutMs = tarv::plugin::kScriptTimeoutSec * 1000;
    tarv::proc::RunResult r = tarv::proc::Run(spec);
    switch (r.end) {
    case tarv::proc::RunEnd::kExited:
        return true;
    case tarv::proc::RunEnd::kTimedOut:
        TLIBC_ERR_SET(TLIB_ERR_TIMEOUT);
        return false;
    case tarv::proc::RunEnd::kNotStarted:
        // A file that cannot be executed ends like a program exiting with 255.
        if (r.pid > 0)
            return true;
        break;
    default:
        break;
    }
    TLIBC_ERR_SET(TLIB_ERR_EXEC);
    return false;
}

}  // namespace

int TARVPluginAction(int action, TARVPLUGIN *pPlugin)
{
    TARV_PLUGIN_KEEP_CALLER_ERROR();
    if (pPlugin == nullptr || (action != TARV_PLUGIN_ACTION_PRE && action != TARV_PLUGIN_ACTION_POST)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "Plugin action Failed " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    if (!pPlugin->blInit)
        return 0;

    std::vector<std::string> env;
    if (!BuildEnvironment(pPlugin->pArgs, env)) {
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        TARV_LOG(LOG_ERR, "Plugin action Failed " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    const char *arg = action == TARV_PLUGIN_ACTION_PRE ? "--pre" : "--post";
    const int count = pPlugin->pScripts != nullptr ? pPlugin->pScripts->nItem : 0;
    for (int i = 0; i < count; ++i) {
        const char *script = TLIBCSzListGet(pPlugin->pScripts, i);
        struct stat st {};
        bool runnable = script != nullptr && *script != '\0' && stat(script, &st) == 0 && S_ISREG(st.st_mode);
        if (!runnable)
            TLIBC_ERR_SET(TLIB_ERR_NO_SUCH_FILE);
        // An overrun is logged like a failure to start, and the next script still runs.
        if (!runnable || !RunScript(script, arg, env))
            TARV_LOG(LOG_ERR, "Fail to execute service plugin script (%s %d) " TLIBC_ERR_FMT,
                     script != nullptr ? script : "", action, TLIBC_ERR_ARGS);
    }
    return 0;
}
