/*
 * Tells whether the SATA device table lists a device: 1 at the first line whose name has two or
 * more characters, else 0, also when the table cannot be opened or read.
 */
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/guard.h"
#include "file/file_rewrite.h"
#include "tarv/error.h"
#include "tarv/sata.h"
#include "tarv/usb.h"

int TARVSATADevEnum(void)
{
    tarv::FilePtr fp = tarv::file::OpenTable(SATA_DEV_TAB);
    if (!fp)
        return 0;
    tarv::file::LineReader reader(fp.get());
    std::string_view line;
    while (reader.Next(line)) {
        const size_t len = line.find_first_of(" =\t\n");
        if ((len == std::string_view::npos ? line.size() : len) >= 2)
            return 1;
    }
    if (reader.Failed())
        TLIBC_ERR_SET(TLIB_ERR_READ);
    return 0;
}
