#include <syslog.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/log.h"
#include "proc/tool.h"
#include "tarv/wins.h"
#include "wins_internal.h"

namespace {

constexpr const char *kFunc = "WINIDoKrb5Login";

int Fail(const char *state)
{
    TARVWinState1Set(kFunc, state);
    return -1;
}

}  // namespace

int WINIDoKrb5Login(TARVWINJOIN *pJoin, int blWithIp)
{
    if (pJoin == nullptr || pJoin->szUser == nullptr || pJoin->szPassword == nullptr)
        return Fail("Error System.");
    return tarv::OrOutOfMemory(-1, [&] {
        const std::string realm(pJoin->szRealm, strnlen(pJoin->szRealm, sizeof pJoin->szRealm));
        // kinit and the clock tool would read an account or realm beginning with "-" as one of
        // their options.
        if (tarv::proc::LooksLikeOption(pJoin->szUser) || tarv::proc::LooksLikeOption(realm)) {
            TARV_LOG(LOG_ERR, "invalid account or realm, name=%s@%s", pJoin->szUser, realm.c_str());
            return Fail("Error System.");
        }
        for (bool first = true;; first = false) {
            if (TARVWinCreateKrb5Conf(pJoin, blWithIp, first ? 1 : 0) != 1) {
                TARV_LOG(LOG_ERR, "can't create krb5 conf");
                return Fail("Error System.");
            }
            tarv::proc::ToolSpec sync;
            sync.argv = {TARV_WIN_SYNC_DC_TIME, realm};
            sync.timeoutMs = tarv::wins::ToolBoundMs(60000);
            tarv::proc::RunTool(sync);

            // The password goes on standard input only, never into an argument or a log line.
            const std::string input = std::string(pJoin->szPassword) + "\n";
            tarv::proc::ToolSpec kinit;
            kinit.argv = {TARV_WIN_KINIT, std::string(pJoin->szUser) + "@" + realm};
            kinit.input = &input;
            kinit.captureErr = true;
            kinit.timeoutMs = tarv::wins::ToolBoundMs(60000);
            const tarv::proc::RunResult run = tarv::proc::RunTool(kinit);
            if (run.end == tarv::proc::RunEnd::kNotStarted) {
                TARV_LOG(LOG_ERR, "%s fail", TARV_WIN_KINIT);
                return Fail("Error System.");
            }
            // Any byte on its error output is a failure, an empty first line too.
            if (run.status >= 0 && run.err.empty()) {
                TARV_LOG(LOG_ERR, "kinit success");
                return 0;
            }
            if (blWithIp == 1 && first)
                continue;
            if (run.err.empty())
                return Fail("Error System.");  // killed or stopped at its bound: no answer to record
            std::string line = run.err.substr(0, std::min<size_t>(run.err.find('\n'), 1023));
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            TARV_LOG(LOG_ERR, "kinit failed %s", line.c_str());
            return Fail(line.c_str());
        }
    });
}
