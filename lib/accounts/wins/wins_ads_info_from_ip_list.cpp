/*
 * Asks Samba's "net ads info" about each address in a comma-separated list until one answers,
 * leaving the output in the kAdsInfo file. The result is 0 at the first success and -1 when no
 * entry answers.
 */
#include <syslog.h>

#include <string>
#include <string_view>

#include "common/log.h"
#include "proc/tool.h"
#include "wins_internal.h"

int WINIAdsInfoFromIPList(const char *szList)
{
    if (szList == nullptr || szList[0] == '\0') {
        TARV_WINS_JOIN_LOG("Invalid parameter, empty IP list");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        const std::string_view list(szList);
        size_t start = 0;
        // After the last entry start is size + 1, which ends the loop; a trailing comma gives one
        // more, empty entry, which is skipped.
        while (start <= list.size()) {
            size_t end = list.find(',', start);
            if (end == std::string_view::npos)
                end = list.size();
            std::string entry(list.substr(start, end - start));
            start = end + 1;
            if (entry.empty() || entry.find('*') != std::string::npos)
                continue;
            entry = entry.substr(0, entry.find(':'));
            for (const char *option : {"-w", "-S", "-I"}) {
                tarv::proc::ToolSpec spec;
                spec.argv = {TARV_WIN_NET, "ads", "info", option, entry};
                spec.out = tarv::proc::ToolOut::kFile;
                spec.outPath = tarv::wins::kAdsInfo;
                spec.timeoutMs = tarv::wins::ToolBoundMs(60000);
                if (tarv::proc::RunTool(spec).status == 0)
                    return 0;
            }
        }
        return -1;
    });
}
