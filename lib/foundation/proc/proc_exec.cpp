#include <cstdlib>
#include <string>
#include <vector>

#include "proc/run.h"
#include "tarv/error.h"
#include "tarv/proc.h"

int TLIBCExec(const char *path, const char *first, const char *second, const char *third, const char *fourth)
{
    if (path == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::proc::RunSpec spec;
    spec.argv = {path};
    for (const char *a : {first, second, third, fourth}) {
        if (a == nullptr)
            break;
        spec.argv.emplace_back(a);
    }
    // The program sees PATH and nothing else of the caller's environment.
    std::vector<std::string> env;
    if (const char *pathVar = getenv("PATH"); pathVar != nullptr)
        env.push_back(std::string("PATH=") + pathVar);
    spec.env = &env;

    tarv::proc::RunResult r = tarv::proc::Run(spec);
    switch (r.end) {
    case tarv::proc::RunEnd::kExited:
        return r.status;
    case tarv::proc::RunEnd::kNotStarted:
        // A program that cannot be executed reads as the status 255 its child exits with.
        if (r.pid > 0)
            return 255;
        break;
    default:
        break;
    }
    TLIBC_ERR_SET(TLIB_ERR_EXEC);
    return -1;
}
