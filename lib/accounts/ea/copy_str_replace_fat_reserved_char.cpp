#include <cstdio>
#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"

int TARVCopyStrReplaceFatReservedChar(const char *szPath, char *szOut, int cbOut)
{
    if (szPath == nullptr || szOut == nullptr || cbOut <= 0 || szPath[0] != '/' || strcmp(szPath, "/") == 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        const std::string path(szPath);
        const size_t slash = path.rfind('/');
        // A name directly below the root keeps "/" as its folder part: "/a:b" gives "//a-b".
        const std::string dir = slash == 0 ? std::string("/") : path.substr(0, slash);
        std::string name = path.substr(slash + 1);
        for (char &c : name) {
            if (c != '\0' && strchr("\"*/:<>?\\|\n\r", c) != nullptr)
                c = '-';
        }
        // A cut path names another file, which the copy would then overwrite.
        const int n = snprintf(szOut, static_cast<size_t>(cbOut), "%s/%s", dir.c_str(), name.c_str());
        if (n < 0 || n >= cbOut) {
            szOut[0] = '\0';
            TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
            return -1;
        }
        return 0;
    });
}
