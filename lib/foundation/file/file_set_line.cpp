/*
 * Replaces or removes the one line that FindLine picks for a pattern, or writes a missing file
 * anew with the new line alone. The search runs first and yields a line number; the rewrite then
 * counts lines up to that number, so both passes have to number lines alike, starting at 1.
 */
#include <cerrno>
#include <new>
#include <string>
#include <string_view>

#include "common/log.h"
#include "file/file_line.h"
#include "file/file_rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"

using namespace tarv::file;

int TLIBCFileSetLine(const char *path, const char *pattern, const char *newLine, int flags)
{
    if (path == nullptr || pattern == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        FoundLine found;
        int openErr = 0;
        const bool missing = !FindLine(path, pattern, flags, &found, &openErr);
        if (missing && openErr != ENOENT) {
            // With openErr still 0 the error code is left as it stands.
            if (openErr != 0)
                TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return -1;
        }
        if (!missing && found.number == 0) {
            TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
            return 0;
        }

        // A null newLine writes nothing, which is how the matched line gets dropped.
        auto putNewLine = [&](RewriteOut &out) {
            return newLine == nullptr || (out.Put(newLine) && out.Put("\n"));
        };
        int number = 0;
        Rewrite rewrite;
        rewrite.createMode = 0644;  // a missing file is written new holding the line alone
        rewrite.readErrorCode = TLIB_ERR_READ;
        rewrite.line = [&](std::string_view line, RewriteOut &out) {
            return ++number == found.number ? putNewLine(out) : out.Put(line);
        };
        rewrite.end = [&](RewriteOut &out) {
            if (missing && !(out.EndLine() && putNewLine(out)))
                return RewriteEnd::kFail;
            return RewriteEnd::kCommit;
        };
        return RewriteFile(path, rewrite) < 0 ? -1 : 1;
    });
}
