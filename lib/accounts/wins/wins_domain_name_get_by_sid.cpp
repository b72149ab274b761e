/*
 * Resolves a SID to an account name by running wbinfo and parsing the first line of its output.
 */
#include <syslog.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/log.h"
#include "proc/tool.h"
#include "tarv/error.h"
#include "tarv/wins.h"

int TARVDomainNameGetBySid(const char *szSid, char *szName, int cbName)
{
    if (szSid == nullptr || szName == nullptr || cbName <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::proc::ToolSpec spec;
    spec.argv = {TARV_WIN_WBINFO, "-s", szSid};
    spec.out = tarv::proc::ToolOut::kCapture;
    spec.timeoutMs = TARV_WIN_WBINFO_TIMEOUT_MS;
    const tarv::proc::RunResult run = tarv::proc::RunTool(spec);
    if (run.status < 0) {  // not started, killed or past its bound
        TARV_LOG(LOG_ERR, "%s fail.", TARV_WIN_WBINFO);
        return -1;
    }
    const std::string line = run.out.substr(0, run.out.find('\n'));
    if (line.empty()) {
        TARV_LOG(LOG_ERR, "wbinfo Get name fail. sid=%s", szSid);
        return -1;
    }
    // "DOMAIN\name <type>": the name is everything up to the last blank.
    const auto blank = line.rfind(' ');
    if (blank == std::string::npos)
        return -1;
    // The cut is at the last blank because names may hold blanks: "CORP\Domain Users 2" gives
    // "CORP\Domain Users". One byte is kept for the terminator, and a longer name is shortened
    // while the call still returns 0.
    const size_t n = std::min(blank, static_cast<size_t>(cbName - 1));
    memcpy(szName, line.data(), n);
    szName[n] = '\0';
    return 0;
}
