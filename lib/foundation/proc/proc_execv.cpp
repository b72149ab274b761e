/*
 * Runs a program with the caller's argument vector, waiting for its exit status or returning once
 * it has a child.
 */
#include "proc/run.h"
#include "tarv/proc.h"

int TLIBCExecv(const char *path, char *const argv[], int blWait)
{
    if (path == nullptr || argv == nullptr)
        return -1;
    tarv::proc::RunSpec spec;
    spec.program = path;
    for (int i = 0; argv[i] != nullptr; ++i)
        spec.argv.emplace_back(argv[i]);
    // An empty vector still gets the path as its argv[0].
    if (spec.argv.empty())
        spec.argv.emplace_back(path);
    spec.plainChild = true;
    spec.noWait = !blWait;
    tarv::proc::RunResult r = tarv::proc::Run(spec);
    if (!blWait)
        return r.pid > 0 ? 0 : -1;
    return r.end == tarv::proc::RunEnd::kExited ? r.status : -1;
}
