/*
 * Runs the NetBIOS lookup program for a name and picks the IPv4 addresses out of its captured
 * output, keeping duplicates.
 */
#include <arpa/inet.h>

#include <cstring>
#include <sstream>

#include "net/net_internal.h"
#include "proc/tool.h"
#include "tarv/net.h"

namespace tarv::net {

namespace {
constexpr int kLookupTimeoutMs = 30 * 1000;
constexpr size_t kAddressChars = 19;
}  // namespace

std::vector<std::string> NetBiosLookup(const char *host)
{
    std::vector<std::string> found;
    if (host == nullptr || host[0] == '\0' || tarv::proc::LooksLikeOption(host))
        return found;
    tarv::proc::ToolSpec spec;
    spec.argv = {TARV_NET_NMBLOOKUP, host};
    spec.out = tarv::proc::ToolOut::kCapture;
    spec.timeoutMs = kLookupTimeoutMs;
    // The run's outcome is not checked here: whatever output was captured is parsed, and none
    // gives an empty result.
    const tarv::proc::RunResult result = tarv::proc::RunTool(spec);
    // For host "nas" the marker is "nas<", which a line with "nas<00>" holds; the comparison is
    // case-sensitive.
    const std::string marker = std::string(host) + "<";
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(marker) == std::string::npos)
            continue;
        std::istringstream words(line);
        std::string first;
        words >> first;
        // Dotted IPv4 text has at most 15 characters, so this cut never shortens a valid address.
        first = first.substr(0, kAddressChars);
        struct in_addr addr;
        if (!first.empty() && inet_pton(AF_INET, first.c_str(), &addr) == 1)
            found.push_back(first);
    }
    return found;
}

}  // namespace tarv::net
