/*
 * Runs wbinfo with -D for one domain and copies the value of the first usable "SID" line into the
 * caller's buffer. A negative run status ends the call; otherwise the captured text alone decides.
 */
#include <syslog.h>

#include <cstring>
#include <string>
#include <string_view>

#include "common/log.h"
#include "proc/tool.h"
#include "tarv/error.h"
#include "tarv/wins.h"

int WinWbinfoDomainSidGet(const char *szDomain, char *szSid, int cbSid)
{
    if (szDomain == nullptr || szSid == nullptr || cbSid <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::proc::ToolSpec spec;
    spec.argv = {TARV_WIN_WBINFO, "-D", szDomain};
    spec.out = tarv::proc::ToolOut::kCapture;
    spec.timeoutMs = TARV_WIN_WBINFO_TIMEOUT_MS;
    const tarv::proc::RunResult run = tarv::proc::RunTool(spec);
    if (run.status < 0) {  // not started, killed or past its bound
        TARV_LOG(LOG_ERR, "Execute %s failed!", TARV_WIN_WBINFO);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    std::string_view rest(run.out);
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        // A last line without a newline is still read: the rest then becomes empty, which ends the
        // loop.
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        const auto colon = line.find(':');
        if (line.substr(0, 3) != "SID" || colon == std::string_view::npos)
            continue;
        // The value starts after the colon and one blank: in "SID : S-1-5" the colon is at 4 and
        // the value at 6. The size test matters because substr throws when its start lies past the
        // end.
        std::string_view sid = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string_view();
        if (!sid.empty() && sid.back() == '\r')
            sid.remove_suffix(1);
        if (sid.size() >= static_cast<size_t>(cbSid)) {
            TLIBC_ERR_SET(TLIB_ERR_NO_SPACE);
            return -1;
        }
        memcpy(szSid, sid.data(), sid.size());
        szSid[sid.size()] = '\0';
        return 0;
    }
    return -1;
}
