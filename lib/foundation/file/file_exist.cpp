/*
 * Tells whether path leads, through links too, to a regular file; null gives 0.
 */
#include <sys/stat.h>

#include "tarv/file.h"

int TLIBCFileExist(const char *path)
{
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}
