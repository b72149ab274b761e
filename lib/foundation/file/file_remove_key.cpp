#include <string>
#include <string_view>

#include "file/file_key_line.h"
#include "file/file_rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"

using namespace tarv::file;

int TLIBCFileRemoveKey(const char *path, const char *key)
{
    if (!TLIBC_CHECK_ARG(nullptr != path) || !TLIBC_CHECK_ARG(nullptr != key))
        return -1;
    int dropped = 0;
    Rewrite rewrite;
    rewrite.line = [&](std::string_view line, RewriteOut &out) {
        if (!IsComment(line) && SplitKeyLine(line).key == key) {
            ++dropped;
            return true;
        }
        return out.Put(line);
    };
    // Without a matching line the old file stays, inode and all.
    rewrite.end = [&](RewriteOut &) { return dropped > 0 ? RewriteEnd::kCommit : RewriteEnd::kDiscard; };
    const int ret = RewriteFile(path, rewrite);
    if (ret < 0)
        return -1;
    if (ret == 0) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return 0;
    }
    return dropped;
}
