#include "libconfigupdate/execute.h"
#include "updater/updater.h"

int UPDTUmount(const char *mountPath)
{
    if (mountPath == nullptr)
        return -1;
    tarv::proc::RunSpec spec;
    spec.argv = {"/bin/umount", "-f", mountPath};
    tarv::proc::RunResult r = updt::RunBounded(spec, std::string("/bin/umount -f ") + mountPath);
    // The exit-status byte; a umount that never ran, or was killed, has failed.
    return r.end == tarv::proc::RunEnd::kExited ? r.status : -1;
}
