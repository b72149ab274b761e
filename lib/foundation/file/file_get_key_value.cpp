/*
 * Looks up one key in a text file of "key=value" lines and copies its value out as a C string. The
 * return is the size with the terminating zero, 0 when the key is absent or its value empty, and
 * -1 on an error.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "common/guard.h"
#include "file/file_key_line.h"
#include "file/file_rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"

using namespace tarv::file;

int TLIBCFileGetKeyValue(const char *path, const char *key, char *buf, int cbBuf, int flags)
{
    if (!TLIBC_CHECK_ARG(nullptr != path) || !TLIBC_CHECK_ARG(nullptr != key) ||
        !TLIBC_CHECK_ARG(0 <= flags) || !TLIBC_CHECK_ARG(nullptr != buf || 0 == cbBuf))
        return -1;
    FilePtr fp = OpenTextOrRecord(path);
    if (!fp)
        return -1;

    // The counted line: the first with the key, or with TLIB_FILE_MATCH_LAST the last.
    const std::string_view wanted(key);
    bool found = false;
    std::string value;
    LineReader reader(fp.get());
    std::string_view line;
    while (reader.Next(line)) {
        if (IsComment(line))
            continue;
        const KeyLine kl = SplitKeyLine(line);
        if (kl.key != wanted)
            continue;
        // With TLIB_FILE_MATCH_LAST a later line of the key replaces the value even when its own
        // is empty, and the lookup then ends as not found.
        found = true;
        value = kl.Value(line);
        if (!(flags & TLIB_FILE_MATCH_LAST))
            break;
    }
    if (reader.Failed()) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    if (!found || value.empty()) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return 0;
    }
    // A value of "yes" gives 4. A null buf with cbBuf 0 gets the size without a copy.
    const int size = static_cast<int>(strlen(value.c_str())) + 1;
    if (buf != nullptr) {
        if (size > cbBuf) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            return -1;
        }
        memcpy(buf, value.c_str(), static_cast<size_t>(size));
    }
    return size;
}
