/*
 * Renders a hash as the text of one section by giving the file writer a memory stream.
 */
#include "file/file_section.h"

#include <cstdio>
#include <cstdlib>

#include "tarv/error.h"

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
    // The stream's buffer and size are final only after the close, so the text is taken after it.
    const bool closed = fclose(mem) == 0;
    if (written && !closed)
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
    if (written && closed)
        text.assign(buf, cb);
    // The buffer belongs to the caller of open_memstream and is freed on failure too.
    free(buf);
    return written && closed;
}

}  // namespace tarv::file
