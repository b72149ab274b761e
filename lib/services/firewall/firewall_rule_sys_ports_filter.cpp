/*
 * Rewrites the ports text of a rule so that a SYS: list names just the services in the given list.
 * Other texts come back as a plain copy. The result is a heap string the caller must free, and
 * null means either a failure or that no listed id is known.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "firewall/firewall_internal.h"

namespace {
constexpr char kSys[] = "SYS:";
constexpr size_t kSysLen = sizeof(kSys) - 1;
}

char *FirewallRuleSysPortsFilter(const char *ports, TARV_FW_SERVICE *services)
{
    if (ports == nullptr)
        return nullptr;
    char *copy = strdup(ports);
    if (copy == nullptr) {
        TARV_LOG(LOG_ERR, "strdup for [%s] error, errno=%m", ports);
        return nullptr;
    }
    // Without the prefix the text holds no service ids, so the copy is returned as it is.
    if (strncmp(copy, kSys, kSysLen) != 0)
        return copy;

    tarv::MallocPtr<char> owned(copy);
    return tarv::OrOutOfMemory(static_cast<char *>(nullptr), [&]() -> char * {
        std::string kept(kSys);
        bool anyField = false;
        bool anyKnown = false;
        const std::string list(copy + kSysLen);
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(',', start);
            if (end == std::string::npos)
                end = list.size();
            const std::string field = list.substr(start, end - start);
            start = end + 1;
            if (field.empty())
                continue;
            anyField = true;
            // With ssh and nfs known, SYS:ssh,foo,nfs becomes SYS:ssh,nfs. A null service list
            // makes each id unknown.
            if (services == nullptr || TARVFirewallServiceFind(services, field.c_str()) == nullptr)
                continue;
            // The comma depends on what was kept, not on position, so a dropped first id leaves no
            // leading comma.
            if (anyKnown)
                kept += ',';
            kept += field;
            anyKnown = true;
        }
        // A list of nothing but commas, or an empty one, is reduced to the bare prefix and kept,
        // unlike a list whose ids are all unknown.
        if (!anyField) {
            TARV_LOG(LOG_ERR, "failed to strtok [%s] errno=%m", copy);
            copy[kSysLen] = '\0';
            return owned.release();
        }
        if (!anyKnown)
            return nullptr;
        // The kept list is never longer than the text it came from.
        memcpy(copy, kept.c_str(), kept.size() + 1);
        return owned.release();
    });
}
