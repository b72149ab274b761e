#define TARV_SOURCE_NAME "updater_lib"

#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <charconv>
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

}  // namespace

// System accounts have no business in the SMB password file.
int UpdateSmbPasswdSystemUsers(void)
{
    struct stat st;
    if (stat(kSmbPasswd, &st) != 0)
        return -1;
    tarv::file::Rewrite rewrite;
    rewrite.line = [](std::string_view line, tarv::file::RewriteOut &out) {
        return SystemUserLine(line) || out.Put(line);
    };
    rewrite.end = [](tarv::file::RewriteOut &) { return tarv::file::RewriteEnd::kCommit; };
    rewrite.readErrorCode = TLIB_ERR_READ;
    if (tarv::file::RewriteFile(kSmbPasswd, rewrite) < 0) {
        syslog(LOG_ERR, "%s:%d write [%s] failed (%m) [0x%04X %s:%d]", "updater_lib", __LINE__, kSmbPasswd,
               TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
