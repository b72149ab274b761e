/*
 * Tells whether a stored firewall rule names a given service: 1 if so, 0 if not, -1 on failure. It
 * walks the rule directory in alphabetical order, loads each adapter file through
 * TARVFirewallRuleGetByAdapter and stops at the first match or error. Disabled rules count as
 * well, since the enabled field is not consulted. Ids of services that are not currently
 * enumerated have already been filtered out by the reader, so they are not found.
 */
#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/firewall.h"

namespace {

constexpr char kSys[] = "SYS:";
constexpr size_t kSysLen = sizeof(kSys) - 1;

// Owns a scandir result, whose entries and array are separate allocations, so the early returns
// need no cleanup of their own.
struct Entries {
    struct dirent **list = nullptr;
    int n = 0;
    ~Entries()
    {
        for (int i = 0; i < n; ++i)
            free(list[i]);
        free(list);
    }
};

// scandir is given no filter, so the two directory links come back with the files.
bool IsDot(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// 1 when the rule's "SYS:" list holds id, 0 when not, -1 on failure.
int RuleNames(const TARV_FW_RULES &rule, const char *id)
{
    if (rule.ports == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        const std::string ports(rule.ports);
        if (ports.compare(0, kSysLen, kSys) != 0)
            return 0;
        const std::string list = ports.substr(kSysLen);
        // A "SYS:" list without any id is a rule the reader keeps: it names no service.
        if (list.find_first_not_of(',') == std::string::npos)
            return 0;
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(',', start);
            if (end == std::string::npos)
                end = list.size();
            // The whole field must equal the id, so ssh does not match sshd.
            if (list.compare(start, end - start, id) == 0)
                return 1;
            start = end + 1;
        }
        return 0;
    });
}

}  // namespace

int TARVFirewallServCheckExist(const char *id)
{
    if (!TLIBC_CHECK_ARG(nullptr != id))
        return -1;
    Entries entries;
    entries.n = scandir(TARV_FW_RULE_DIR, &entries.list, nullptr, alphasort);
    if (entries.n < 0) {
        entries.n = 0;
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    int files = 0;
    for (int i = 0; i < entries.n; ++i)
        files += IsDot(entries.list[i]->d_name) ? 0 : 1;
    // A directory without files is reported as an error, not as a plain 0.
    if (files == 0) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return -1;
    }

    for (int i = 0; i < entries.n; ++i) {
        const char *name = entries.list[i]->d_name;
        if (IsDot(name))
            continue;
        const char *suffix = strstr(name, ".conf");
        // One file without the suffix fails the whole check, even if a later file would have
        // matched.
        if (suffix == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            TARV_LOG(LOG_ERR, "Configure file should has suffix \".conf\"" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        // For eth0.conf the suffix starts at offset 4, which gives the adapter name eth0.
        const std::string adapter(name, static_cast<size_t>(suffix - name));
        TARV_FW_ADAPTER *record = nullptr;
        if (TARVFirewallRuleGetByAdapter(TARV_FW_RULE_DIR, adapter.c_str(), &record) < 0) {
            TARV_LOG(LOG_ERR, "Failed to get rule from adaptor" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        int found = 0;
        // The walk ends on 1 and on -1 alike, so an error is not overwritten by a later rule.
        for (const TARV_FW_RULES *rule = record->rules; rule != nullptr && found == 0; rule = rule->next)
            found = RuleNames(*rule, id);
        // The record is freed before the result is examined, so both ways out of this pass release
        // it.
        TARVFirewallAdapterFree(record);
        if (found != 0)
            return found;
    }
    return 0;
}
