/*
 * Asks net "getauthuser" for the stored account and splits the first line of its answer into the
 * caller's three buffers. They are filled from left to right, so when a later field does not fit,
 * the earlier ones have already been written.
 */
#include <syslog.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "common/log.h"
#include "proc/tool.h"
#include "tarv/wins.h"
#include "wins_internal.h"

namespace {

// Copies a field with its NUL; false when it does not fit.
bool Field(std::string_view value, char *buf, int cb)
{
    // The extra 1 is for the NUL: a value of 15 characters needs a buffer of 16.
    if (value.size() + 1 > static_cast<size_t>(cb))
        return false;
    memcpy(buf, value.data(), value.size());
    buf[value.size()] = '\0';
    return true;
}

}  // namespace

int TARVWinGetWbinfoAuthUser(char *szDomain, int cbDomain, char *szUser, int cbUser, char *szPass, int cbPass)
{
    if (szDomain == nullptr || cbDomain <= 0 || szUser == nullptr || cbUser <= 0 || szPass == nullptr ||
        cbPass <= 0) {
        TARV_LOG(LOG_ERR, "get auth user parameter fail");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        tarv::proc::ToolSpec spec;
        spec.argv = {TARV_WIN_NET, "getauthuser"};
        spec.out = tarv::proc::ToolOut::kCapture;
        spec.timeoutMs = tarv::wins::ToolBoundMs(30000);
        const tarv::proc::RunResult run = tarv::proc::RunTool(spec);
        // Only a negative status fails here. With a positive exit status the output is still
        // parsed, and an empty first line is refused below.
        if (run.status < 0) {
            TARV_LOG(LOG_ERR, "get auth user fail");
            return -1;
        }
        std::string_view line(run.out);
        // Without a newline find returns npos, which min turns into 1023, the longest line
        // accepted; the rest is dropped.
        line = line.substr(0, std::min<size_t>(line.find('\n'), 1023));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty()) {
            TARV_LOG(LOG_ERR, "verify auth user fail");
            return -1;
        }
        // DOMAIN\account%password: a field whose separator is missing stays as it was.
        const auto slash = line.find('\\');
        // Without a backslash the whole line becomes the domain, and the call returns 0 just
        // below.
        if (!Field(line.substr(0, slash), szDomain, cbDomain)) {
            TARV_LOG(LOG_ERR, "get auth user, domain buffer size not enough");
            return -1;
        }
        if (slash == std::string_view::npos)
            return 0;
        const std::string_view rest = line.substr(slash + 1);
        // The first percent sign separates, so a password may contain more of them:
        // "CORP\admin%a%b" gives "CORP", "admin" and "a%b".
        const auto percent = rest.find('%');
        if (!Field(rest.substr(0, percent), szUser, cbUser)) {
            TARV_LOG(LOG_ERR, "get auth user, user buffer size not enough");
            return -1;
        }
        if (percent == std::string_view::npos)
            return 0;
        // The password goes to the caller only; no line names it.
        if (!Field(rest.substr(percent + 1), szPass, cbPass)) {
            TARV_LOG(LOG_ERR, "get auth user, pass buffer size not enough");
            return -1;
        }
        return 0;
    });
}
