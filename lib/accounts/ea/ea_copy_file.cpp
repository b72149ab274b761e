#include <sys/stat.h>

#include "ea_internal.h"
#include "tarv/proc.h"

int EACopyRun(const char *src, const char *dst)
{
    // --remove-destination unlinks a link or another file's hard link at the target and
    // creates the copy anew (exclusively), where -f alone would write into it.
    return TLIBCExec("/bin/cp", "-f", "--remove-destination", src, dst);
}

bool EAIsRealDir(const char *path)
{
    struct stat st{};
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
