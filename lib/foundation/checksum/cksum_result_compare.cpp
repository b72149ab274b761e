/*
 * Holds the path of the tool's output file and compares that file's first line with a manifest
 * entry.
 */
#include <cstdio>
#include <cstring>

#include "cksum_output.h"
#include "file/file_rewrite.h"
#include "tarv/checksum.h"

namespace tarv::cksum {

std::string &OutputPath()
{
    // One string serves the whole process; callers change it through the returned reference.
    static std::string path = "/tmp/cksum.tmp";
    return path;
}

}  // namespace tarv::cksum

int TARVCksumResultCompare(const char *checksum, const char *length)
{
    tarv::FilePtr fp = tarv::file::OpenTable(tarv::cksum::OutputPath().c_str());
    if (!fp)
        return TARV_CKSUM_ERR_OPEN;
    char line[512];
    char sum[16], len[16];
    bool read = fgets(line, sizeof(line), fp.get()) != nullptr;
    fp.reset();
    if (!read || sscanf(line, "%15s %15s", sum, len) != 2)
        return TARV_CKSUM_ERR_MISMATCH;
    // The fields are compared as text, so "007" does not match "7".
    if (checksum == nullptr || length == nullptr || strcmp(sum, checksum) != 0 || strcmp(len, length) != 0)
        return TARV_CKSUM_ERR_MISMATCH;
    return 0;
}
