/*
 * Reads a whole file of pairs into the caller's hash, passing each line that is no comment to
 * PairLineToHash. One scratch list serves all lines and is released by the guard on every return.
 */
#include <string>

#include "common/guard.h"
#include "file/file_key_line.h"
#include "file/file_rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/str.h"
#include "tarv/list.h"

using namespace tarv::file;

int TLIBCFileGetPair(const char *path, TLIBSZHASH **pHash)
{
    if (!TLIBC_CHECK_ARG(nullptr != path) || !TLIBC_CHECK_ARG(nullptr != pHash) ||
        !TLIBC_CHECK_ARG(nullptr != *pHash))
        return -1;
    FilePtr fp = OpenTextOrRecord(path);
    if (!fp)
        return -1;
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    if (list == nullptr)
        return -1;
    tarv::ListRefGuard guard{list};

    LineReader reader(fp.get());
    std::string line;
    while (reader.Next(line)) {
        if (IsComment(line))
            continue;
        // Only a negative result stops the reading; 0 means the line was no pair.
        if (PairLineToHash(line, list, pHash) < 0)
            return -1;
    }
    if (reader.Failed()) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    return (*pHash)->nUsed;
}
