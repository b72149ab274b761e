#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "tarv/proc.h"

namespace {

// The pid file as root may believe it: a regular file of root's (or the caller's) with one
// link that nobody else may write, in folders only root writes. Anything else could name
// any process, root's included, and is refused with a log line (-1, errno set).
int OpenPidFile(const char *path)
{
    // The path as written, and where a link of root's on it leads: a folder others may write
    // anywhere on the way lets them swap what lies below it.
    std::string real;
    switch (tarv::file::JudgePath(path, &real)) {
    case tarv::file::PathFolders::kClosed:
        break;
    case tarv::file::PathFolders::kOpen:
        TARV_LOG(LOG_ERR, "%s lies in a folder others may write; not read as a pid file", path);
        errno = EPERM;
        return -1;
    case tarv::file::PathFolders::kUnresolved:
        return -1;
    }
    tarv::UniqueFd fd(open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0)
        return -1;
    if (!tarv::file::OwnSingleFile(st) || !tarv::file::TrustedInOpenDirectory(st)) {
        TARV_LOG(LOG_ERR, "%s is no file of root's alone (type %o, uid %u, links %u, mode %04o); not read as a pid file",
                 path, static_cast<unsigned>(st.st_mode & S_IFMT), static_cast<unsigned>(st.st_uid),
                 static_cast<unsigned>(st.st_nlink), static_cast<unsigned>(st.st_mode & 07777));
        errno = EPERM;
        return -1;
    }
    return fd.release();
}

}  // namespace

int TLIBCProcReadPidFile(const char *path)
{
    if (path == nullptr)
        return -1;
    tarv::UniqueFd fd(OpenPidFile(path));
    if (!fd)
        return -1;
    FILE *fp = fdopen(fd.get(), "r");
    if (fp == nullptr)
        return -1;
    fd.release();
    unsigned pid = 0;
    if (fscanf(fp, "%u\n", &pid) != 1)
        pid = 0;
    fclose(fp);
    return static_cast<int>(pid);
}
