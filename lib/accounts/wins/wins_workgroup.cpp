#include <syslog.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "common/log.h"
#include "file/rewrite.h"
#include "proc/tool.h"
#include "tarv/error.h"
#include "tarv/wins.h"
#include "wins_internal.h"

namespace {

constexpr const char *kFunc = "WINIWorkgroup";
constexpr const char *kWorkgroupFile = TARV_WIN_PRIVATE_DIR "workgroup";
constexpr const char *kGroupRecord = "#1c$ - #GROUP$";

// The domain name of the first domain controller group record in nmblookup's answer.
std::string GroupName(std::string_view answer)
{
    while (!answer.empty()) {
        const auto nl = answer.find('\n');
        std::string_view line = answer.substr(0, std::min<size_t>(nl, 1023));
        answer = nl == std::string_view::npos ? std::string_view() : answer.substr(nl + 1);
        if (line.find(kGroupRecord) == std::string_view::npos || line.size() < 2)
            continue;
        // The line starts with a tab; the name runs from there to the next blank.
        std::string_view name = line.substr(1);
        name = name.substr(0, name.find(' '));
        // A name beginning with "-" would reach net as an option: no peer's name may.
        if (name != "INet~Services" && !tarv::proc::LooksLikeOption(name))
            return std::string(name);
    }
    return "";
}

void Failed(const char *state) { TARVWinState1Set(kFunc, state); }

// Through a temporary file: a failed write leaves the old line. The log line tells a file
// that cannot be opened from one that cannot be written.
bool WriteWorkgroupFile(const std::string &name)
{
    const std::string line = "Workgroup: " + name + "\n";
    tarv::file::Rewrite rewrite;
    rewrite.createMode = 0644;
    rewrite.end = [&line](tarv::file::RewriteOut &out) {
        return out.Put(line) ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kFail;
    };
    tarv::file::RewriteStep failed = tarv::file::RewriteStep::kNone;
    rewrite.failedStep = &failed;
    if (tarv::file::RewriteFile(kWorkgroupFile, rewrite) == 1)
        return true;
    if (tarv::file::IsOpenStep(failed))
        syslog(LOG_ERR, "%s(%d) failed to open %s", kFunc, __LINE__, kWorkgroupFile);
    else
        syslog(LOG_ERR, "%s(%d) failed to write %s", kFunc, __LINE__, kWorkgroupFile);
    return false;
}

}  // namespace

int WINIWorkgroup(char *szOut, int cbOut, const char *szServers)
{
    if (szOut == nullptr || cbOut <= 0 || szServers == nullptr) {
        syslog(LOG_ERR, "%s(%d) bad parameter", kFunc, __LINE__);
        Failed("Error System.");
        return -1;
    }
    const int rc = tarv::OrOutOfMemory(-2, [&] {
        std::string_view rest(szServers);
        for (bool more = true; more;) {
            const auto comma = rest.find(',');
            more = comma != std::string_view::npos;
            std::string entry(rest.substr(0, comma));
            rest = more ? rest.substr(comma + 1) : std::string_view();
            // "*" means any server, also behind a ":"; a leading "-" would reach nmblookup as
            // an option.
            if (entry.find('*') != std::string::npos)
                continue;
            entry = entry.substr(0, entry.find(':'));
            if (entry.empty() || tarv::proc::LooksLikeOption(entry))
                continue;
            tarv::proc::ToolSpec spec;
            spec.argv = {TARV_WIN_NMBLOOKUP, "-A", entry};
            spec.out = tarv::proc::ToolOut::kCapture;
            spec.timeoutMs = tarv::wins::ToolBoundMs(30000);
            const tarv::proc::RunResult run = tarv::proc::RunTool(spec);
            if (run.status < 0) {
                syslog(LOG_ERR, "%s(%d): %s -A %s fail", kFunc, __LINE__, TARV_WIN_NMBLOOKUP, entry.c_str());
                Failed("Error System.");
                continue;
            }
            const std::string name = GroupName(run.out);
            if (name.empty()) {
                syslog(LOG_ERR, "didn't find workgroup name!! check target=%s", entry.c_str());
                continue;
            }
            const size_t n = std::min(name.size(), static_cast<size_t>(cbOut - 1));
            memset(szOut, 0, static_cast<size_t>(cbOut));
            memcpy(szOut, name.data(), n);
            if (!WriteWorkgroupFile(name)) {
                Failed("Error System.");
                return -1;
            }
            syslog(LOG_ERR, "get domain workgroup:%s", name.c_str());
            return 0;
        }
        Failed("Can't get domain workgroup.");
        return -1;
    });
    if (rc == -2) {
        syslog(LOG_ERR, "%s(%d) strdup error", kFunc, __LINE__);
        Failed("Error System.");
        return -1;
    }
    return rc;
}
