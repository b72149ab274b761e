/*
 * Collects the section names of a file into *pList in file order; a name that heads two sections
 * is pushed twice. The result is the list's whole item count, or -1 on failure.
 */
#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "file/file_section.h"
#include "tarv/error.h"
#include "tarv/file.h"

using namespace tarv::file;

int TLIBCFileEnumSection(const char *path, TLIBSZLIST **pList)
{
    if (path == nullptr || pList == nullptr || *pList == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        FilePtr fp = OpenTextOrRecord(path);
        if (!fp)
            return -1;
        LineReader reader(fp.get());
        std::string line;
        while (reader.Next(line)) {
            // Cuts the line at its first NUL, so that the checks below see the same text as C
            // string functions would.
            line.resize(strlen(line.c_str()));
            if (!IsHeader(line))
                continue;
            // A header this long ends the listing; names already pushed stay.
            if (line.size() >= 1024)
                return -1;
            // The header trimmed of white space is "[" name "]".
            size_t end = line.size();
            while (end > 0 && isspace(static_cast<unsigned char>(line[end - 1])))
                --end;
            // For "[global]" and a newline, end is 8, so the 6 characters from index 1 give
            // "global".
            const std::string name = line.substr(1, end - 2);
            if (TLIBCSzListPush(pList, name.c_str()) < 0)
                return -1;
        }
        if (reader.Failed()) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return -1;
        }
        return (*pList)->nItem;
    });
}
