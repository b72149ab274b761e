#include <strings.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "common/log.h"
#include "conf/conf_internal.h"
#include "proc/run.h"
#include "tarv/conf.h"

namespace tarv::conf {

namespace {

// Reading one key of a small file takes no time; a reader that hangs must not hold the
// caller for longer than this.
constexpr int kReaderTimeoutMs = 10 * 1000;
// Only the start of the answer matters.
constexpr std::size_t kAnswerMax = 8;

}  // namespace

bool DefaultsReaderSaysYes(const char *key)
{
    try {
        const proc::RunResult run =
            proc::RunForOutput({kGetKeyValue, TLIB_INFO_DEFAULTS_CONF, key}, kAnswerMax, kReaderTimeoutMs);
        if (run.end == proc::RunEnd::kExited)
            return strncasecmp(run.out.c_str(), "yes", 3) == 0;
        int err = ECHILD;  // started, but killed or lost
        if (run.end == proc::RunEnd::kTimedOut)
            err = ETIMEDOUT;
        else if (access(kGetKeyValue, X_OK) != 0)
            err = errno;
        errno = err;
        TARV_LOG(LOG_ERR, "Failed to popen cmd = '%s %s %s', errno=%m", kGetKeyValue,
                 TLIB_INFO_DEFAULTS_CONF, key);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        TARV_LOG(LOG_ERR, "Failed to popen cmd = '%s %s %s', errno=%m", kGetKeyValue,
                 TLIB_INFO_DEFAULTS_CONF, key);
    }
    return false;
}

}  // namespace tarv::conf
