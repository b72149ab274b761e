#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "common/shell_quote.h"
#include "updater/updater.h"

int UPDTUmount(const char *mountPath)
{
    if (mountPath == nullptr)
        return -1;
    std::string cmd = "/bin/umount -f " + tarv::ShellQuote(mountPath);
    int status = system(cmd.c_str());
    return status < 0 ? -1 : WEXITSTATUS(status);
}
