/*
 * Copies the value of one key from the information file into a small file of its own. The value is
 * written to a uniquely named temporary file, which is then renamed over the copy, so a reader
 * sees either the old value or the whole new one. Each failure after the temporary file exists
 * removes it again.
 */
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/fd.h"
#include "conf/conf_internal.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"

namespace {

constexpr int kValueSize = 64;

int CopyToTmp(const char *key)
{
    std::string path, tmpName;
    if (!tarv::conf::TmpCopyPath(key, "", path) || !tarv::conf::TmpCopyPath(key, ".tmp", tmpName))
        return -1;

    char value[kValueSize] = {0};
    // A result of 0 or less returns before any file is made, so an earlier copy stays as it was.
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, key, value, sizeof(value), 0) <= 0)
        return -1;

    // "/tmp" is open to everyone: the temporary file gets a name nobody could have
    // prepared, and the rename replaces whatever stands at the copy's name itself.
    std::string tmpl = tmpName + ".XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> tmpPath(tmpl.begin(), tmpl.end());
    tmpPath.push_back('\0');
    tarv::UniqueFd fd(mkstemp(tmpPath.data()));
    // mkstemp creates the file with mode 0600; without the fchmod other users could not read the
    // copy.
    if (!fd || fchmod(fd.get(), 0644) != 0) {
        syslog(LOG_ERR, "%s:%d failed to create/truncate file %s", __FILE_NAME__, __LINE__, tmpName.c_str());
        if (fd)
            unlink(tmpPath.data());
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    // The close is checked as well, since a write error may show only then, and must be known
    // before the rename.
    if (!tarv::WriteAll(fd.get(), value, std::strlen(value)) || !fd.close()) {
        syslog(LOG_ERR, "%s:%d failed to write %s to file %s", __FILE_NAME__, __LINE__, value, tmpName.c_str());
        unlink(tmpPath.data());
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    if (rename(tmpPath.data(), path.c_str()) != 0) {
        syslog(LOG_ERR, "%s:%d failed to rename %s to %s", __FILE_NAME__, __LINE__, tmpName.c_str(), path.c_str());
        unlink(tmpPath.data());
        TLIBC_ERR_SET(TLIB_ERR_RENAME);
        return -1;
    }
    return 0;
}

}  // namespace

int TLIBCINFOCopyKeyValueToTmp(const char *key)
{
    if (!TLIBC_CHECK_ARG(nullptr != key))
        return -1;
    try {
        return CopyToTmp(key);
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
}
