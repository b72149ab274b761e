/*
 * Path helpers for the line-based index queue, where a line feed inside a path would split one
 * entry into two.
 */
#include <cstring>

#include "common/log.h"
#include "index_internal.h"

namespace tarv::index {

bool QueueablePath(const char *path)
{
    if (path == nullptr || strchr(path, '\n') == nullptr)
        return true;
    TARV_LOG(LOG_ERR, "A path holding a line feed is not queued");
    return false;
}

std::string TextAfter(const std::string &path, size_t n)
{
    // With n = 14, "/volume1/share/a" gives "a", while "/volume1/share" gives an empty string.
    if (path.size() <= n)
        return {};
    size_t at = n;
    if (path[at] == '/')
        ++at;
    return path.substr(at);
}

}  // namespace tarv::index
