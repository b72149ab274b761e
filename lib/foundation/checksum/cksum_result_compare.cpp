#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "cksum_output.h"
#include "tarv/checksum.h"

namespace tarv::cksum {

std::string &OutputPath()
{
    static std::string path = "/tmp/cksum.tmp";
    return path;
}

}  // namespace tarv::cksum

int TARVCksumResultCompare(const char *checksum, const char *length)
{
    int fd = open(tarv::cksum::OutputPath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    FILE *fp = fd < 0 ? nullptr : fdopen(fd, "r");
    if (fp == nullptr) {
        if (fd >= 0)
            close(fd);
        return TARV_CKSUM_ERR_OPEN;
    }
    char line[512];
    char sum[16], len[16];
    bool read = fgets(line, sizeof(line), fp) != nullptr;
    fclose(fp);
    if (!read || sscanf(line, "%15s %15s", sum, len) != 2)
        return TARV_CKSUM_ERR_MISMATCH;
    if (checksum == nullptr || length == nullptr || strcmp(sum, checksum) != 0 || strcmp(len, length) != 0)
        return TARV_CKSUM_ERR_MISMATCH;
    return 0;
}
