#include <cerrno>
#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"

namespace {

constexpr size_t kShortName = 242;
constexpr char kMarkers[] = "1234567890abcdefghijklmnopqrstuvwxyz-_=+';[]{}~`.!@#$%^&*() ";
static_assert(sizeof kMarkers - 1 == 60);

// A name too long for "@" and a stream name within 255 bytes: its first bytes, a marker
// made from the bytes cut off, and its extension.
std::string ShortName(const std::string &name)
{
    long sum = 0;
    for (size_t i = kShortName - 1; i < name.size(); ++i)
        sum += static_cast<signed char>(name[i]);
    // Bytes of 0x80 and above count as negative: the remainder is taken non-negative, so
    // the same name always gives the same marker.
    const char marker = kMarkers[((sum % 60) + 60) % 60];
    const size_t tail = name.size() - 6;
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot >= tail) {
        const std::string ext = name.substr(dot);
        return name.substr(0, kShortName - ext.size() - 1) + marker + ext;
    }
    return name.substr(0, kShortName - 1) + marker;
}

}  // namespace

int EAPath(int layout, const char *szPath, const char *szStream, char *szOut, int cbOut)
{
    if (szPath == nullptr || szStream == nullptr || szPath[0] == '\0' || szOut == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::string path(szPath);
        if (path.back() == '/')
            path.pop_back();
        // A buffer of no size holds no path: that is the size check's failure too.
        const size_t need = path.size() + strlen(szStream) + 9;
        if (cbOut <= 0 || need > static_cast<size_t>(cbOut) || need > 4096) {
            TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
            errno = ENAMETOOLONG;
            return -1;
        }
        const auto slash = path.rfind('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (layout == 1 && name.size() > kShortName) {
            name = ShortName(name);
            path = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + name;
        }
        if (path.empty()) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        if (TARVEADirPath(layout, path.c_str(), szOut, cbOut) != 0)
            return -1;
        std::string tail = "/";
        if (layout == 1)
            tail += name + "@";
        tail += szStream;
        const size_t used = strlen(szOut);
        memcpy(szOut + used, tail.c_str(), tail.size() + 1);
        return 0;
    });
}
