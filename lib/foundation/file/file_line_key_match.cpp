/*
 * Tells whether a line has the given key. The caller's line is cut at the "=" after its key, even
 * when the keys differ.
 */
#include <cstring>

#include "file/file_key_line.h"
#include "tarv/error.h"
#include "tarv/file.h"

int TLIBCFileLineKeyMatch(char *line, const char *key)
{
    if (!TLIBC_CHECK_ARG(nullptr != line) || !TLIBC_CHECK_ARG(nullptr != key))
        return 0;
    if (tarv::file::IsComment(line))
        return 0;
    const tarv::file::KeyLine kl = tarv::file::SplitKeyLine(line);
    if (kl.HasValue())
        line[kl.keyEnd] = '\0';
    return kl.key == key ? 1 : 0;
}
