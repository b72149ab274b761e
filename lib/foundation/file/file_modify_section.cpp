#include <new>
#include <string>
#include <string_view>

#include "common/log.h"
#include "file/file_key_line.h"
#include "file/file_rewrite.h"
#include "file/file_section.h"
#include "tarv/error.h"
#include "tarv/file.h"

using namespace tarv::file;

int TLIBCFileModifySection(const char *path, const char *name, const char *newName, TLIBSZHASH *hash, int mode,
                           const char *lineFormat)
{
    if (path == nullptr || name == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const bool replace = (mode & 0x1) != 0;
    return tarv::OrOutOfMemory(-1, [&] {
        // The new section is made once, before the old file is touched.
        std::string section;
        if (replace && !SectionText(newName != nullptr ? newName : name, hash, lineFormat, section))
            return -1;

        int matched = 0;
        bool inSection = false;
        Rewrite rewrite;  // no createMode: a missing file stays an error
        rewrite.readErrorCode = TLIB_ERR_READ;
        rewrite.line = [&](std::string_view line, RewriteOut &out) {
            if (IsHeader(line)) {
                inSection = IsHeaderOf(line, name);
                if (!inSection)
                    return out.Put(line);
                ++matched;
                return !replace || (out.EndLine() && out.Put(section));
            }
            // The old body ends where readers end it, at any "[" line: what follows is not
            // part of the section they see, so it is kept.
            if (inSection && line[0] == '[')
                inSection = false;
            // The old body goes, except its comments: they stay where they stood.
            if (inSection && (!IsComment(line) || CommentWrittenOver(line, replace ? hash : nullptr)))
                return true;
            return out.Put(line);
        };
        rewrite.end = [&](RewriteOut &) { return matched > 0 ? RewriteEnd::kCommit : RewriteEnd::kDiscard; };
        const int ret = RewriteFile(path, rewrite);
        if (ret < 0)
            return -1;
        if (ret == 0) {
            TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
            return 0;
        }
        return 1;
    });
}
