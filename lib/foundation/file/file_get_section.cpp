/*
 * Reads the pairs of one named section into the caller's hash. Lines are passed over until the
 * section's header appears, and from there PairLineToHash stores them until a line starting with
 * "[" or the end of the file.
 */
#include <new>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "file/file_key_line.h"
#include "file/file_rewrite.h"
#include "file/file_section.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/str.h"
#include "tarv/list.h"

using namespace tarv::file;

int TLIBCFileGetSection(const char *path, const char *name, TLIBSZHASH **pHash)
{
    if (path == nullptr || name == nullptr || pHash == nullptr || *pHash == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        TLIBSZLIST *list = TLIBCSzListAlloc(0);
        if (list == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        tarv::ListRefGuard guard{list};
        FilePtr fp = OpenTextOrRecord(path);
        if (!fp)
            return -1;

        LineReader reader(fp.get());
        std::string line;
        bool inSection = false;
        while (reader.Next(line)) {
            if (!inSection) {
                // The flag is not cleared again, so only the first section of that name is read,
                // even if the file has another one further down.
                inSection = IsHeaderOf(line, name);
                continue;
            }
            if (line[0] == '[')
                break;  // for readers any "[" line ends the body
            // A line that is no pair is skipped.
            if (PairLineToHash(line, list, pHash) < 0)
                return -1;
        }
        if (reader.Failed()) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return -1;
        }
        // A missing section is no error here: the hash is returned as it came, so an empty one
        // gives 0.
        return (*pHash)->nUsed;
    });
}
