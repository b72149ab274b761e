#include <climits>
#include <cstdarg>

#include "proc/run.h"
#include "tarv/error.h"
#include "tarv/proc.h"

namespace {

constexpr int kMaxArgs = 30;

}  // namespace

int TLIBCProcTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, const char *arg, ...)
{
    if (!TLIBC_CHECK_ARG(0 < ulSecTimeout) || !TLIBC_CHECK_ARG(((void *)0) != szfProg) ||
        !TLIBC_CHECK_ARG(0 != *szfProg))
        return -1;

    tarv::proc::RunSpec spec;
    spec.argv = {szfProg};
    va_list ap;
    va_start(ap, arg);
    for (const char *a = arg; a != nullptr && spec.argv.size() <= kMaxArgs; a = va_arg(ap, const char *))
        spec.argv.emplace_back(a);
    va_end(ap);
    // A bound beyond what the runner counts is held at the largest one, never made unbounded.
    spec.timeoutMs = ulSecTimeout >= INT_MAX / 1000 ? INT_MAX : static_cast<int>(ulSecTimeout * 1000);

    tarv::proc::RunResult r = tarv::proc::Run(spec);
    switch (r.end) {
    case tarv::proc::RunEnd::kExited:
        return r.status;
    case tarv::proc::RunEnd::kTimedOut:
        // A stopped program has not succeeded.
        TLIBC_ERR_SET(TLIB_ERR_TIMEOUT);
        return -1;
    case tarv::proc::RunEnd::kNotStarted:
        if (r.pid > 0)
            return 255;  // what the child that cannot exec the program exits with
        break;
    default:
        break;
    }
    TLIBC_ERR_SET(TLIB_ERR_EXEC);
    return -1;
}
