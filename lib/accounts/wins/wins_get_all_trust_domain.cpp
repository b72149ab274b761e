#include <syslog.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/log.h"
#include "file/rewrite.h"
#include "proc/tool.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/wins.h"
#include "wins_internal.h"

namespace {

constexpr const char *kTrustInfo = TARV_WIN_PRIVATE_DIR "trust_domain_info";
constexpr const char *kDomainList = TARV_WIN_PRIVATE_DIR "domain_list";

// One bounded test run: passes only when it ends by itself with status 0 in time. A
// run stopped at its bound does not pass, and its time-out is no error of the walk.
bool Passes(std::vector<std::string> argv, int limitMs)
{
    tarv::proc::ToolSpec spec;
    spec.argv = std::move(argv);
    spec.pathOnly = false;
    spec.timeoutMs = tarv::wins::ToolBoundMs(limitMs);
    const tarv::proc::RunResult run = tarv::proc::RunTool(spec);
    if (run.end == tarv::proc::RunEnd::kTimedOut)
        TLIBCErrSetCode(0);
    return run.status == 0;
}

// Whether the domain's users may be listed: its authentication test passes. The other two
// runs only tell the log what is wrong.
bool AuthPasses(const std::string &name, const std::string &fqdn, bool joined)
{
    const std::vector<std::string> server =
        joined ? std::vector<std::string>{} : std::vector<std::string>{"-S", fqdn};
    std::vector<std::string> auth = {TARV_WIN_NET, "ads", "auth"};
    auth.insert(auth.end(), server.begin(), server.end());
    auth.push_back("-P");
    if (Passes(auth, 30000))
        return true;
    std::vector<std::string> info = {TARV_WIN_NET, "ads", "info"};
    info.insert(info.end(), server.begin(), server.end());
    if (Passes(info, 5000)) {
        TARV_LOG(LOG_ERR, "domain [%s] auth/bind fail", name.c_str());
    } else if (Passes({TARV_WIN_NET, "lookup", "DC", fqdn}, 5000)) {
        TARV_LOG(LOG_ERR, "domain [%s] LDAP service fail", name.c_str());
    } else {
        TARV_LOG(LOG_ERR, "domain [%s] DNS check LDAP srv fail", name.c_str());
    }
    return false;
}

int Walk()
{
    tarv::proc::ToolSpec verbose;
    verbose.argv = {TARV_WIN_WBINFO, "-e", "--verbose"};
    verbose.out = tarv::proc::ToolOut::kFile;
    verbose.outPath = kTrustInfo;
    verbose.timeoutMs = tarv::wins::ToolBoundMs(TARV_WIN_WBINFO_TIMEOUT_MS);
    if (tarv::proc::RunTool(verbose).status != 0) {
        TARV_LOG(LOG_ERR, "can't get domain trust info " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    tarv::proc::ToolSpec plain;
    plain.argv = {TARV_WIN_WBINFO, "-e"};
    plain.out = tarv::proc::ToolOut::kCapture;
    plain.timeoutMs = tarv::wins::ToolBoundMs(TARV_WIN_WBINFO_TIMEOUT_MS);
    const tarv::proc::RunResult list = tarv::proc::RunTool(plain);
    if (list.status < 0) {
        TARV_LOG(LOG_ERR, "can't get domain trust list " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    const bool ads = TARVWinIsADS() == 1;
    std::string listed;
    std::string_view rest(list.out);
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        // Only the line end goes: a last line without one keeps its last character.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const std::string name(line);
        TLIBCErrSetCode(0);
        const bool joined = TARVWinIsJoinedDomain(name.c_str()) == 1;
        char fqdn[256] = "";
        const bool testable = ads && TARVWinTrustDomainFQDNGet(name.c_str(), fqdn, sizeof fqdn) == 0;
        if ((testable && AuthPasses(name, fqdn, joined)) || joined)
            listed += name + "\n";
    }
    // Written whole when the walk ends: a reader never sees a part of the list.
    tarv::file::Rewrite rewrite;
    rewrite.createMode = 0644;
    rewrite.end = [&](tarv::file::RewriteOut &out) {
        return out.Put(listed) ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kFail;
    };
    return tarv::file::RewriteFile(kDomainList, rewrite) < 0 ? -1 : 0;
}

}  // namespace

int TARVWinGetAllTrustDomain(void)
{
    if (!TLIBCConfDefaultIsYes("supporttrustdomain")) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
        return -1;
    }
    if (tarv::wins::DomainListBuildRunning())
        return 0;
    return tarv::OrOutOfMemory(-1, Walk);
}
