/*
 * Copies the line that FindLine picks for a pattern into the caller's buffer, without its newline.
 * The return is the length plus one, so a matching empty line gives 1 and no match gives 0.
 */
#include <cstring>
#include <new>
#include <string>

#include "common/log.h"
#include "file/file_line.h"
#include "tarv/error.h"
#include "tarv/file.h"

using namespace tarv::file;

int TLIBCFileGetLine(const char *path, const char *pattern, char *buf, int cbBuf, int flags)
{
    if (path == nullptr || pattern == nullptr || buf == nullptr || cbBuf <= 0 || flags < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        FoundLine found;
        int openErr = 0;
        if (!FindLine(path, pattern, flags, &found, &openErr)) {
            // With openErr at 0 FindLine has set the error record itself.
            if (openErr != 0)
                TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return -1;
        }
        if (found.number == 0) {
            TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
            return 0;
        }
        size_t len = strlen(found.line.c_str());
        if (len > 0 && found.line[len - 1] == '\n')
            --len;
        // The zero fill supplies the terminator for the copy below, and leaves an empty string
        // when the line does not fit.
        memset(buf, 0, static_cast<size_t>(cbBuf));
        if (len + 1 > static_cast<size_t>(cbBuf)) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            return -1;
        }
        memcpy(buf, found.line.data(), len);
        return static_cast<int>(len) + 1;
    });
}
