#include <cstring>
#include <new>
#include <string>

#include "conf/conf_internal.h"
#include "tarv/error.h"

namespace tarv::conf {

namespace {

// The copies' paths always lived in 64-byte buffers.
constexpr std::size_t kPathMax = 63;

}  // namespace

bool TmpCopyPath(const char *key, const char *suffix, std::string &path)
{
    // A key is one file name in "/tmp": anything else would reach another directory, and
    // a cut path another key's copy.
    const std::size_t len = std::strlen(key);
    if (len == 0 || std::strchr(key, '/') != nullptr || std::strcmp(key, ".") == 0 || std::strcmp(key, "..") == 0 ||
        std::strlen("/tmp/") + len + std::strlen(suffix) > kPathMax) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return false;
    }
    try {
        path = std::string("/tmp/") + key + suffix;
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    return true;
}

}  // namespace tarv::conf
