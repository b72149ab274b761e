#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "share/share_encryption_steps.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace tarv::share::encryption {

namespace {

bool WriteFailed()
{
    TARV_LOG(LOG_ERR, "after write");
    TLIBC_ERR_SET(TLIB_ERR_WRITE);
    return false;
}

// The file after the headers, in chunks of 64 bytes.
bool SendFile(int fd)
{
    char chunk[64];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) != 0) {
        if (n > 0) {
            if (std::fwrite(chunk, 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n))
                return WriteFailed();
        } else if (errno != EINTR) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return false;
        }
    }
    return std::fflush(stdout) == 0 || WriteFailed();
}

}  // namespace

// The exported key file to standard output for download; the file goes in every case.
int Export(TARVSHAREENCINFO *req)
{
    if (!HasName(req))
        return -1;
    const std::string path = std::string(TARV_SHARE_ENC_EXPORT_PREFIX) + req->szShareName;
    struct Remove {
        const std::string &path;
        ~Remove() { unlink(path.c_str()); }
    } remove{path};

    // Only the file root made: never a link, a device or a pipe planted at the name, nor
    // a second name of a file of root's (a hard link to "/etc/shadow" is no key).
    tarv::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0 || !tarv::file::OwnSingleFile(st) || st.st_uid != 0) {
        TLIBC_ERR_SET(TLIB_ERR_NO_SUCH_FILE);
        TARV_LOG(LOG_DEBUG, "%s open failed.", path.c_str());
        return -1;
    }
    if (std::printf("Content-Type:application/octet-stream\n") < 0 ||
        std::printf("Content-Disposition:inline; filename=\"%s.key\"\n\n", req->szShareName) < 0) {
        WriteFailed();
        return -1;
    }
    return SendFile(fd.get()) ? 0 : -1;
}

}  // namespace tarv::share::encryption
