/*
 * Runs external programs under one shared time limit. RunTool passes on an argument vector and
 * UPDTExecute a shell command line; both go through RunBounded, which sets directory and limit and
 * logs a timeout. The limit is read at each run, so a change applies to the runs started after it.
 */
#include "libconfigupdate/execute.h"

#include <syslog.h>

#include <climits>

#include "updater/config_update.h"

namespace {

// Stays the result when the program neither exited nor died from a signal, as after a timeout.
constexpr int kNotRun = -1;

unsigned g_timeoutSec = updt::kExecuteTimeoutSec;

// The words of an argument vector, for the log.
std::string Joined(const std::vector<std::string> &argv)
{
    std::string s;
    for (const auto &a : argv)
        s += (s.empty() ? "" : " ") + a;
    return s;
}

}  // namespace

namespace updt {

unsigned ExecuteTimeoutSet(unsigned seconds)
{
    unsigned old = g_timeoutSec;
    g_timeoutSec = seconds;
    return old;
}

tarv::proc::RunResult RunBounded(tarv::proc::RunSpec spec, const std::string &command, const std::string &dir)
{
    spec.dir = dir;
    // The limit is capped before the conversion to milliseconds can overflow an int: 3600 becomes
    // 3600000, while 2147483 seconds or more become INT_MAX.
    spec.timeoutMs = g_timeoutSec >= INT_MAX / 1000 ? INT_MAX : static_cast<int>(g_timeoutSec * 1000);
    tarv::proc::RunResult r = tarv::proc::Run(spec);
    if (r.end == tarv::proc::RunEnd::kTimedOut) {
        const int line = __LINE__;
        syslog(LOG_ERR, "%s:%d %s(%d): cmd=[%s] still running after %u seconds, stopped", __FILE_NAME__, line,
               "UPDTExecute", line, command.c_str(), g_timeoutSec);
    }
    return r;
}

bool RunTool(const std::vector<std::string> &argv, const std::string &dir)
{
    tarv::proc::RunSpec spec;
    spec.argv = argv;
    return RunBounded(spec, Joined(argv), dir).Succeeded();
}

}  // namespace updt

int UPDTExecute(const char *command)
{
    if (command == nullptr)
        return -1;

    tarv::proc::RunSpec spec;
    spec.argv = {"/bin/sh", "-c", command};
    tarv::proc::RunResult r = updt::RunBounded(spec, command);
    int ret = kNotRun;
    if (r.end == tarv::proc::RunEnd::kExited)
        ret = r.status;
    else if (r.end == tarv::proc::RunEnd::kSignaled)
        ret = 128 + r.signal;
    if (ret != 0) {
        const int line = __LINE__;
        syslog(LOG_ERR, "%s:%d %s(%d): failed to execute cmd=[%s], ret = %d", __FILE_NAME__, line, "UPDTExecute",
               line, command, ret);
        return -1;
    }
    return 0;
}
