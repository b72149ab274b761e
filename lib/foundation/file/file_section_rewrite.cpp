#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "file/file_key_line.h"
#include "file/file_rewrite.h"
#include "file/file_section.h"
#include "tarv/error.h"

namespace tarv::file {

bool SectionRewrite(const char *name, TLIBSZHASH *hash, Rewrite &rewrite)
{
    if (name == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return false;
    }
    struct State {
        std::string name, section;
        TLIBSZHASH *hash = nullptr;
        bool replace = false, inSection = false, endsInNewline = false;
        int matched = 0;
    };
    std::shared_ptr<State> state;
    try {
        state = std::make_shared<State>();
        state->name = name;
        state->replace = hash != nullptr;
        state->hash = hash;
        // The new section is made once, before the old file is touched.
        if (state->replace && !SectionText(name, hash, nullptr, state->section))
            return false;
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    rewrite.readErrorCode = TLIB_ERR_READ;
    rewrite.line = [state](std::string_view line, RewriteOut &out) {
        state->endsInNewline = line.back() == '\n';
        if (IsHeader(line)) {
            state->inSection = IsHeaderOf(line, state->name.c_str());
            if (!state->inSection)
                return out.Put(line);
            ++state->matched;
            return !state->replace || (out.EndLine() && out.Put(state->section));
        }
        // The old body goes, except its comments: they stay where they stood.
        if (state->inSection && (!IsComment(line) || CommentWrittenOver(line, state->hash)))
            return true;
        return out.Put(line);
    };
    rewrite.end = [state](RewriteOut &out) {
        if (state->matched > 0)
            return RewriteEnd::kCommit;
        if (!state->replace)
            return RewriteEnd::kDiscard;
        // A section the file does not have yet is appended on a line of its own (an empty
        // file, too, gets a newline first).
        return (state->endsInNewline || out.Put("\n")) && out.Put(state->section) ? RewriteEnd::kCommit
                                                                                  : RewriteEnd::kFail;
    };
    return true;
}

}  // namespace tarv::file
