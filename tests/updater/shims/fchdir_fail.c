/* Preloaded into the updater by tests: changing back to a directory by descriptor fails,
 * as it would when the start directory has gone away under a non-root caller. */
#define _GNU_SOURCE
#include <errno.h>
#include <unistd.h>

int fchdir(int fd)
{
    (void)fd;
    errno = EACCES;
    return -1;
}
