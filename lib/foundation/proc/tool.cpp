/*
 * Runs an external tool by translating a ToolSpec into the RunSpec that Run takes, then sets the
 * error and logs a line when the tool did not end by exiting. On the way it builds the
 * environment, chooses where output goes and fills in a time bound if the caller gave none. That
 * default bound is shared by the whole process and held in an atomic.
 */
#include "proc/tool.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "common/fd.h"
#include "common/log.h"
#include "tarv/error.h"

namespace tarv::proc {

namespace {

std::atomic<int> g_defaultTimeoutMs{kToolTimeoutDefaultMs};

}  // namespace

int ToolTimeoutDefaultMs() { return g_defaultTimeoutMs.load(); }

// Zero or a negative value restores the built-in default.
void SetToolTimeoutDefaultMsForTests(int ms) { g_defaultTimeoutMs = ms > 0 ? ms : kToolTimeoutDefaultMs; }

RunResult RunTool(const ToolSpec &spec)
{
    if (spec.argv.empty() || spec.argv[0].empty()) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return RunResult{};
    }
    const std::string &program = spec.argv[0];
    RunSpec run;
    run.argv = spec.argv;
    std::vector<std::string> env;
    if (spec.pathOnly) {
        if (const char *pathVar = getenv("PATH"); pathVar != nullptr)
            env.push_back(std::string("PATH=") + pathVar);
        // The spec holds only a pointer, so env must live until Run returns; entries added below
        // are still seen.
        run.env = &env;
    } else if (!spec.env.empty()) {
        for (char **e = environ; *e != nullptr; ++e)
            env.emplace_back(*e);
        run.env = &env;
    }
    // Given entries come last and win over the caller's of the same name.
    for (const std::string &entry : spec.env) {
        // The "=" belongs to the compared name: "PATH=/bin" yields "PATH=", which removes
        // "PATH=/usr/bin" but keeps "PATHX=1".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(env, [&](const std::string &e) { return e.compare(0, name.size(), name) == 0; });
        env.push_back(entry);
    }
    run.input = spec.input;
    run.out = spec.out == ToolOut::kCapture ? RunOut::kCapture
              : spec.out == ToolOut::kFile  ? RunOut::kFile
                                            : RunOut::kNull;
    run.outPath = spec.outPath;
    run.captureErr = spec.captureErr;
    // Declared outside the branch because the descriptor has to stay open until Run has forked the
    // child.
    UniqueFd appendFd;
    if (spec.out == ToolOut::kAppend) {
        appendFd.reset(open(spec.outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!appendFd) {
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            TARV_LOG(LOG_ERR, "can't open %s for %s, errno=%d", spec.outPath.c_str(), program.c_str(), errno);
            return RunResult{};
        }
        run.out = RunOut::kFd;
        run.outFd = appendFd.get();
        run.errToOut = true;
        // Run prefers a capture pipe over errToOut for stderr, so capturing is turned off to let
        // both streams reach the file.
        run.captureErr = false;
    }
    run.keepGroup = spec.keepGroup;
    run.timeoutMs = spec.timeoutMs > 0 ? spec.timeoutMs : ToolTimeoutDefaultMs();

    RunResult r = Run(run);
    switch (r.end) {
    // A nonzero exit status is still a finished run: it is neither logged nor set as an error, and
    // the caller judges it.
    case RunEnd::kExited:
        return r;
    case RunEnd::kNotStarted:
        // Run sets pid only after a successful fork. ENOENT without one can come from opening the
        // output file, which says nothing about the program.
        if (r.error == ENOENT && r.pid > 0) {
            TLIBC_ERR_SET(TLIB_ERR_NO_SUCH_FILE);
            TARV_LOG(LOG_ERR, "%s does not exist", program.c_str());
        } else {
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
            TARV_LOG(LOG_ERR, "%s could not be started, errno=%d", program.c_str(), r.error);
        }
        break;
    case RunEnd::kTimedOut:
        TLIBC_ERR_SET(TLIB_ERR_TIMEOUT);
        TARV_LOG(LOG_ERR, "%s still ran after %d ms and was stopped", program.c_str(), run.timeoutMs);
        break;
    case RunEnd::kSignaled:
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        TARV_LOG(LOG_ERR, "%s was killed by signal %d", program.c_str(), r.signal);
        break;
    default:
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        TARV_LOG(LOG_ERR, "%s could not be waited for", program.c_str());
        break;
    }
    return r;
}

}  // namespace tarv::proc
