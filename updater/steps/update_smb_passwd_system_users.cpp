#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>

#include "file/rewrite.h"
#include "tarv/error.h"
#include "updater/config_steps.h"

namespace {

constexpr const char *kSmbPasswd = "/usr/tarv/etc/private/smbpasswd";

// An account line of a system user: "name:uid:..." with a decimal uid of 1023 or below.
bool SystemUserLine(std::string_view line)
{
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return false;
    line.remove_prefix(first);
    if (line[0] == '#' || line[0] == '\0' || line[0] == '\n' || line[0] == '\r')
        return false;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view rest = line.substr(colon + 1);
    unsigned long uid = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), uid);
    if (ec != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != ':')
        return false;
    return uid <= 1023;
}

// The account a line names, for a log line: the rest of it holds password hashes.
std::string_view AccountOf(std::string_view line)
{
    const auto first = line.find_first_not_of(" \t");
    line.remove_prefix(first == std::string_view::npos ? line.size() : first);
    return line.substr(0, std::min(line.find(':'), line.find_first_of("\r\n")));
}

}  // namespace

// System accounts have no business in the SMB password file.
int UpdateSmbPasswdSystemUsers(void)
{
    // A line that cannot be written is logged and the copy goes on; the file then stays.
    int writeErr = 0;
    std::string tempPath;
    tarv::file::Rewrite rewrite;
    rewrite.line = [&](std::string_view line, tarv::file::RewriteOut &out) {
        if (SystemUserLine(line) || out.Put(line))
            return true;
        const int err = errno != 0 ? errno : EIO;
        if (writeErr == 0)
            writeErr = err;
        const std::string_view account = AccountOf(line);
        errno = err;
        syslog(LOG_ERR, "%s:%d fputs failed (%m) %.*s", "updater_lib", __LINE__, static_cast<int>(account.size()),
               account.data());
        return true;
    };
    rewrite.end = [&](tarv::file::RewriteOut &out) {
        tempPath = out.TempPath();
        return writeErr == 0 ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kFail;
    };
    rewrite.readErrorCode = TLIB_ERR_READ;
    tarv::file::RewriteStep failed = tarv::file::RewriteStep::kNone;
    rewrite.failedStep = &failed;
    errno = 0;
    if (tarv::file::RewriteFile(kSmbPasswd, rewrite) >= 0)
        return 0;
    const int err = writeErr != 0 ? writeErr : errno;
    errno = err;
    switch (failed) {
    case tarv::file::RewriteStep::kOpen:
        break;  // no password file to read
    case tarv::file::RewriteStep::kTempCreate:
        syslog(LOG_ERR, "%s:%d mkstemp tmpfile failed, %m", "updater_lib", __LINE__);
        break;
    case tarv::file::RewriteStep::kTempOpen:
        syslog(LOG_ERR, "%s:%d open tmpfile failed, %m", "updater_lib", __LINE__);
        break;
    case tarv::file::RewriteStep::kRead:
        syslog(LOG_ERR, "%s:%d read smbpasswd failed (%m) %d", "updater_lib", __LINE__, err);
        break;
    default:  // the new file could not be written out whole or put in place
        syslog(LOG_ERR, "%s:%d write [%s] failed (%m) %d", "updater_lib", __LINE__, tempPath.c_str(), err);
        break;
    }
    return -1;
}
