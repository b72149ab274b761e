/*
 * Creates a uniquely named temporary file and returns a write stream on it. The name is written
 * into templ, which must therefore be a writable buffer.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tarv/error.h"
#include "tarv/file.h"

FILE *TLIBCFileTempfileOpen(char *templ)
{
    if (templ == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    const int fd = mkostemp(templ, O_CLOEXEC);
    if (fd < 0) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return nullptr;
    }
    FILE *fp = fdopen(fd, "w");
    if (fp == nullptr) {
        // No stream owns the descriptor here, and the file already exists.
        close(fd);
        unlink(templ);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return nullptr;
    }
    return fp;
}
