/*
 * Reads an attribute into a caller's buffer that grows on demand: one try at its present size,
 * then, on ERANGE alone, a length query, a resize and a second try. Returns the length, -1 on
 * failure or -2 when the buffer cannot grow.
 */
#include <cerrno>

#include "common/log.h"
#include "ea_internal.h"
#include "tarv/ea.h"
#include "tarv/error.h"

int EAXattrRead(int fd, const char *path, const char *name, std::vector<unsigned char> &buf)
{
    int n = EAXattrGetFd(fd, path, name, buf.data(), static_cast<int>(buf.size()));
    if (n >= 0 || errno != ERANGE) {
        if (n < 0)
            TARV_LOG(LOG_ERR, "[0x%04X %s:%d]Fail to get EA(%s, %s). %m", TLIBC_ERR_ARGS, path, name);
        return n;
    }
    const int size = EAXattrGetFd(fd, path, name, nullptr, 0);
    if (size < 0) {
        TARV_LOG(LOG_ERR, "[0x%04X %s:%d]Fail to get EA(%s). %m", TLIBC_ERR_ARGS, name);
        return -1;
    }
    try {
        // The extra byte keeps the size above zero, which would ask for the length again instead
        // of reading.
        buf.resize(static_cast<size_t>(size) + 1);
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -2;
    }
    n = EAXattrGetFd(fd, path, name, buf.data(), static_cast<int>(buf.size()));
    if (n < 0)
        TARV_LOG(LOG_ERR, "[0x%04X %s:%d]Fail to get EA(%s, %s). %m", TLIBC_ERR_ARGS, path, name);
    return n;
}
