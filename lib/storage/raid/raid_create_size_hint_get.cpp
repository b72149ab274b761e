#include <glob.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "raid_internal.h"

// Any local user can create a file in /tmp: only a regular file of root's counts, and
// only a name whose text after the first "." is a positive decimal number of GiB.
uint64_t RaidCreateSizeHintGet(void)
{
    glob_t g{};
    if (glob("/tmp/volume.*", 0, nullptr, &g) != 0) {
        globfree(&g);
        return 0;
    }
    uint64_t hint = 0;
    const char *path = g.gl_pathv[0];
    struct stat st {};
    const char *dot = strchr(path + strlen("/tmp/"), '.');
    if (lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && dot != nullptr && dot[1] >= '0' &&
        dot[1] <= '9') {
        char *end = nullptr;
        errno = 0;
        const unsigned long long gib = strtoull(dot + 1, &end, 10);
        if (errno == 0 && *end == '\0' && gib > 0 && gib <= UINT64_MAX / 1048576)
            hint = gib * 1048576ULL;
    }
    globfree(&g);
    return hint;
}
