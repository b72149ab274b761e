#include <string>
#include <string_view>

#include "common/error_keep.h"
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
    RewriteStep failed = RewriteStep::kNone;
    rewrite.failedStep = &failed;
    bool opened = false;
    rewrite.opened = &opened;
    tarv::ErrorKeep before(tarv::ErrorKeep::kLeaveErrno);
    const int ret = RewriteFile(path, rewrite);
    // A file that cannot be opened for reading is reported without an error code of its
    // own; every other failure is the rewrite's. The rewrite's own open tells: a second one
    // by name could go through a link planted meanwhile.
    if (ret >= 0 || failed != RewriteStep::kOpen || opened)
        before.Dismiss();
    if (ret < 0)
        return -1;
    if (ret == 0) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return 0;
    }
    return dropped;
}
