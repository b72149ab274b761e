/*
 * Fills the caller's hash with the keys and values of a text file, where any character of the
 * separator string ends a key. A key list, when one is given and not empty, narrows the result to
 * its names. The hash is written line by line, so the pairs stored before an error stay in it.
 */
#include <syslog.h>

#include <string>
#include <string_view>

#include "common/guard.h"
#include "common/log.h"
#include "file/file_key_line.h"
#include "file/file_rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/list.h"

using namespace tarv::file;

int TLIBCFileGetKeys(const char *path, TLIBSZLIST *keys, TLIBSZHASH **pHash, const char *separator)
{
    if (!TLIBC_CHECK_ARG(nullptr != path) || !TLIBC_CHECK_ARG(nullptr != pHash) ||
        !TLIBC_CHECK_ARG(nullptr != *pHash) || !TLIBC_CHECK_ARG(nullptr != separator))
        return -1;

    // With keys asked for, the ones not found yet; reading stops when none is left.
    TLIBSZLIST *wanted = nullptr;
    tarv::ListRefGuard guard{wanted};
    if (keys != nullptr && keys->nItem > 0) {
        // A working copy: names are struck from it as they are found, and the caller's list must
        // not shrink.
        wanted = TLIBCSzListAlloc(0);
        if (wanted == nullptr)
            return -1;
        if (TLIBCSzListOr(&wanted, keys, 0) == nullptr) {
            TARV_LOG(LOG_ERR, "TLIBCSzListOr() failed!! tarverr=[0x%04X]",
                     TLIBCErrGet());
            return -1;
        }
    }
    FilePtr fp = OpenTextOrRecord(path);
    if (!fp)
        return -1;

    LineReader reader(fp.get());
    std::string line;
    while ((wanted == nullptr || wanted->nItem > 0) && reader.Next(line)) {
        if (IsComment(line))
            continue;
        const std::string_view text(line);
        const size_t start = text.find_first_not_of(separator);
        if (start == std::string_view::npos)
            continue;
        const size_t end = text.find_first_of(separator, start);
        if (end == std::string_view::npos)
            continue;  // a key without a value part
        // Only one separator character is consumed after the key. With " =" as separator, "a = b"
        // gives the key "a" and the value "= b"; with "=" it gives "a" and "b".
        const std::string key = Trimmed(text.substr(start, end - start));
        if (key.empty())
            continue;
        if (wanted != nullptr) {
            const int i = TLIBCSzListFind(wanted, key.c_str());
            if (i < 0)
                continue;
            // Striking the name out is what lets the loop stop before the end of the file.
            TLIBCSzListRemove(wanted, i);
        }
        if (TLIBCSzHashSetValue(pHash, key.c_str(), Trimmed(text.substr(end + 1)).c_str()) < 0)
            return -1;
    }
    if (reader.Failed()) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    // The hash's own figure, not a count of the pairs this call stored.
    return (*pHash)->nUsed;
}
