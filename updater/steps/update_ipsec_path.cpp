#define TARV_SOURCE_NAME "updater_lib"

#include <sys/stat.h>

#include "tarv/proc.h"
#include "updater/config_steps.h"

namespace {

bool Is(const char *path, mode_t type)
{
    struct stat st;
    return stat(path, &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// The new place wins: an old copy beside it goes, else the old copy moves there.
void MoveOrDrop(const char *newPath, const char *oldPath, mode_t type)
{
    if (Is(newPath, type))
        (void)TLIBCExec("/bin/rm", "-rf", oldPath, nullptr, nullptr);
    else if (Is(oldPath, type))
        (void)TLIBCExec("/bin/mv", oldPath, newPath, nullptr, nullptr);
}

}  // namespace

// The IPsec program moves to "/usr/sbin" and its libraries to "/usr/tarv/ipsec".
int UpdateIpsecPath(void)
{
    MoveOrDrop("/usr/sbin/ipsec", "/usr/local/sbin/ipsec", S_IFREG);
    if (!Is("/usr/tarv/ipsec", S_IFDIR))
        (void)TLIBCExec("/bin/mkdir", "-p", "/usr/tarv/ipsec", nullptr, nullptr);
    MoveOrDrop("/usr/tarv/ipsec/lib", "/usr/local/lib/ipsec", S_IFDIR);
    MoveOrDrop("/usr/tarv/ipsec/libexec", "/usr/local/libexec/ipsec", S_IFDIR);
    return 0;
}
