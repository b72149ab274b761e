#include <syslog.h>

#include <string>

#include "common/log.h"
#include "proc/tool.h"
#include "tarv/error.h"
#include "tarv/wins.h"

void TARVWinSetWbinfoAuthUser(const char *szDomain, const char *szUser, const char *szPassword)
{
    if (szDomain == nullptr || szUser == nullptr || szPassword == nullptr) {
        syslog(LOG_ERR, "set auth user parameter fail");
        return;
    }
    tarv::OrOutOfMemory(0, [&] {
        // The account alone with "-U" and the password in PASSWD, where net looks when
        // "-U" carries none: the argument vector is readable by every local user.
        tarv::proc::ToolSpec spec;
        spec.argv = {TARV_WIN_NET, "setauthuser", "-U", szUser};
        spec.env = {std::string("PASSWD=") + szPassword};
        tarv::proc::RunTool(spec);
        return 0;
    });
}
