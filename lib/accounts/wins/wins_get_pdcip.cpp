/*
 * Gives the address from the first line of the private "pdc_ip" file, returning 1, or -1 on
 * failure. The buffer's size is not passed in, so the caller must provide at least 16 bytes.
 */
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "file/rewrite.h"
#include "tarv/error.h"
#include "tarv/wins.h"

int TARVWinGetPDCIP(char *szBuf)
{
    if (szBuf == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        struct stat st;
        int err = 0;
        bool statFailed = false;
        tarv::file::FilePtr fp = tarv::file::OpenText(TARV_WIN_PRIVATE_DIR "pdc_ip", &st, &err, &statFailed);
        if (!fp) {
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return -1;
        }
        tarv::file::LineReader reader(fp.get());
        std::string line;
        if (!reader.Next(line)) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return -1;
        }
        line.resize(std::min<size_t>(line.size(), 255));
        const std::string address = line.substr(0, line.find_first_of(":\r\n"));
        // 15 characters is the longest dotted IPv4 address; its NUL makes 16.
        if (address.size() > 15) {
            TLIBC_ERR_SET(TLIB_ERR_ADDRESS_TOO_LONG);
            return -1;
        }
        memcpy(szBuf, address.c_str(), address.size() + 1);
        return 1;
    });
}
