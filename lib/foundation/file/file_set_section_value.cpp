#include <new>
#include <string>
#include <string_view>

#include "common/text.h"
#include "file/file_key_line.h"
#include "file/file_rewrite.h"
#include "file/file_section.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"

using namespace tarv::file;

namespace {

// The key of a body line as the section reader splits it (trimmed text before the first
// "="), empty for a line that carries no pair.
std::string_view PairKey(std::string_view line)
{
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : tarv::TrimSpaceView(line.substr(0, eq));
}

bool IsBlank(std::string_view line)
{
    return line.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

}  // namespace

// Only the key's line of the section that readers see changes (added after the section's
// last line when the key is new); every other line, of that section too, is kept byte for
// byte, so that a value is never re-read and re-written into something else.
int TLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey, const char *szValue,
                             const char *szFormat)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szFile) || !TLIBC_CHECK_ARG(((void *)0) != szSection) ||
        !TLIBC_CHECK_ARG(((void *)0) != szKey) || !TLIBC_CHECK_ARG(((void *)0) != szValue) ||
        !TLIBC_CHECK_ARG(NULL != szFormat))
        return -1;
    if (TLIBCFileCheckFormat(szFormat) != 1 || tarv::HasLineBreak(szKey) || tarv::HasLineBreak(szValue)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBSZHASH *hash = TLIBCSzHashAlloc(1024);
    if (hash == nullptr)
        return -1;
    const int count = TLIBCFileGetSection(szFile, szSection, &hash);
    TLIBCSzHashFree(hash);
    if (count == 0)
        TLIBC_ERR_SET(TLIB_ERR_SECTION_NOT_FOUND);  // missing or empty: nothing is written
    if (count <= 0)
        return -1;

    try {
        const std::string value = tarv::ValueThatReadsBack(szFormat, szKey, szValue);
        enum { kBefore, kInSection, kAfter } state = kBefore;
        bool written = false;
        std::string blanks;  // blank lines at the end of the section so far
        auto finish = [&](RewriteOut &out) {
            if (!written && !(out.EndLine() && out.Format(szFormat, szKey, value.c_str())))
                return false;
            written = true;
            state = kAfter;
            return out.Put(blanks);
        };
        Rewrite rewrite;
        rewrite.readErrorCode = TLIB_ERR_READ;
        rewrite.line = [&](std::string_view line, RewriteOut &out) {
            if (state == kBefore) {
                if (IsHeaderOf(line, szSection))
                    state = kInSection;
                return out.Put(line);
            }
            if (state == kAfter)
                return out.Put(line);
            if (line[0] == '[')  // the end of the body for readers
                return finish(out) && out.Put(line);
            if (IsBlank(line)) {
                blanks.append(line);
                return true;
            }
            if (!out.Put(blanks))
                return false;
            blanks.clear();
            if (IsComment(line) || PairKey(line) != szKey)
                return out.Put(line);
            if (written)
                return true;  // a later line of the key would hide the new value
            written = true;
            return out.Format(szFormat, szKey, value.c_str());
        };
        rewrite.end = [&](RewriteOut &out) {
            if (state == kInSection && !finish(out))
                return RewriteEnd::kFail;
            return RewriteEnd::kCommit;
        };
        return RewriteFile(szFile, rewrite) == 1 ? 0 : -1;
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
}
