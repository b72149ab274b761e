#include <cstdlib>
#include <vector>

#include "common/log.h"
#include "ea/ea_internal.h"
#include "tarv/error.h"

int TARVEASWriteToFd(int srcFd, int dstFd)
{
    if (srcFd < 0 || dstFd < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TARVEASTREAM *src = TARVEASOpen(srcFd, TARV_EAS_LOCK_READ);
    if (src == nullptr)
        return -1;
    TARVEASTREAM *dst = TARVEASOpen(dstFd, TARV_EAS_LOCK_WRITE);
    if (dst == nullptr) {
        TARVEASClose(src);
        return -1;
    }
    int failed = 0;
    std::vector<unsigned char> buf;
    for (int i = 0; i < src->header.attrCount; ++i) {
        const TARVEASENTRY &e = src->entries[i];
        // A foreign file may carry a name twice; the stream reads the later one, so the
        // earlier is no attribute of the file and is not copied.
        if (TARVEASSearch(src, e.name) != i)
            continue;
        // Lengths were checked against the file when the source was opened.
        const bool sized = tarv::OrOutOfMemory(false, [&] {
            if (buf.size() < e.length + size_t{1})
                buf.resize(e.length < 1024 ? 1024 : e.length + size_t{1});
            return true;
        });
        if (!sized) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            ++failed;
            continue;
        }
        if (!EasReadAt(srcFd, buf.data(), e.length, e.offset)) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            ++failed;
            continue;
        }
        if (TARVEASWrite(dst, e.name, buf.data(), e.length, 0, 0) < 0) {
            TLIBC_ERR_SET(TLIB_ERR_WRITE);
            ++failed;
        }
    }
    TARVEASClose(dst);
    TARVEASClose(src);
    return failed == 0 ? 0 : -1 - failed;
}
