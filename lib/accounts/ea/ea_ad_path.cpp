#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"

namespace {

// "._" and the name must stay within a file name's 255 bytes.
constexpr size_t kAdNameMax = 253;

}  // namespace

int TARVEAADPath(const char *szPath, char *szOut, int cbOut)
{
    if (szPath == nullptr || szOut == nullptr || cbOut <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::string path(szPath);
        if (!path.empty() && path.back() == '/')
            path.pop_back();
        const auto slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.size() > kAdNameMax) {
            TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
            return -1;
        }
        const std::string out =
            slash == std::string::npos ? "._" + path : path.substr(0, slash) + "/._" + name;
        // Callers rename and unlink this path: a cut one could be another file's side file.
        if (out.size() + 1 > static_cast<size_t>(cbOut)) {
            TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
            return -1;
        }
        memcpy(szOut, out.c_str(), out.size() + 1);
        return 0;
    });
}
