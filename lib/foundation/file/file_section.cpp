/*
 * Renders a hash as section text in memory, and tells a rewrite which old comment lines to drop
 * because the hash holds a value for the key they mention.
 */
#include "file/file_section.h"

#include <cstdio>
#include <cstdlib>

#include "common/error_keep.h"
#include "common/guard.h"
#include "file/file_key_line.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/str.h"

namespace tarv::file {

bool SectionText(const char *name, TLIBSZHASH *hash, const char *lineFormat, std::string &text)
{
    char *buf = nullptr;
    size_t cb = 0;
    FILE *mem = open_memstream(&buf, &cb);
    if (mem == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    const bool written = TLIBCSzHashToFile(mem, name, hash, lineFormat) == 0;
    // buf and cb are settled only once the stream is closed, so the text is copied after this.
    const bool closed = fclose(mem) == 0;
    if (written && !closed)
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
    if (written && closed)
        text.assign(buf, cb);
    // The stream's buffer belongs to the caller, on failure too.
    free(buf);
    return written && closed;
}

bool CommentWrittenOver(std::string_view line, TLIBSZHASH *hash)
{
    // Without a hash there are no new values, so no comment counts as written over.
    if (hash == nullptr || !IsComment(line))
        return false;
    tarv::ErrorKeep keep;
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    if (list == nullptr)
        return false;
    tarv::ListRefGuard guard{list};
    const std::string text(line);
    return TLIBCStrSepPair(text.c_str(), &list) == 0 && TLIBCSzHashGetValue(hash, TLIBCSzListGet(list, 0)) != nullptr;
}

}  // namespace tarv::file
