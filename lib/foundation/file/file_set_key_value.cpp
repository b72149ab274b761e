#include <cstring>
#include <string>
#include <string_view>

#include "common/text.h"
#include "file/file_key_line.h"
#include "file/file_rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"

using namespace tarv::file;

int TLIBCFileSetKeyValue(const char *path, const char *key, const char *value, const char *lineFormat)
{
    if (!TLIBC_CHECK_ARG(nullptr != path) || !TLIBC_CHECK_ARG(nullptr != key) ||
        !TLIBC_CHECK_ARG(nullptr != value))
        return -1;
    // A key holding "=" would never be found again (every call would add a line), and the
    // format goes to printf with exactly a key and a value.
    if (tarv::HasLineBreak(key) || tarv::HasLineBreak(value) || strchr(key, '=') != nullptr ||
        (lineFormat != nullptr && TLIBCFileCheckFormat(lineFormat) != 1)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (lineFormat == nullptr)
        lineFormat = "%s=%s\n";

    const std::string_view wanted(key);
    bool done = false;
    Rewrite rewrite;
    rewrite.createMode = 0644;
    rewrite.line = [&](std::string_view line, RewriteOut &out) {
        if (IsComment(line))
            return out.Put(line);
        const KeyLine kl = SplitKeyLine(line);
        if (kl.key != wanted)
            return out.Put(line);
        if (done)
            return true;  // later lines with the key go
        done = true;
        // The line keeps its own text before the "=", blanks included.
        return out.Format(lineFormat, std::string(kl.Prefix(line)).c_str(), value);
    };
    rewrite.end = [&](RewriteOut &out) {
        if (!done && !(out.EndLine() && out.Format(lineFormat, key, value)))
            return RewriteEnd::kFail;
        return RewriteEnd::kCommit;
    };
    return RewriteFile(path, rewrite) < 0 ? -1 : 1;
}
