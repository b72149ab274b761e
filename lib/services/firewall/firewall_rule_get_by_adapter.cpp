/*
 * Loads one adapter's firewall file into a record holding its policy and a chain of rules. The
 * available services are enumerated first, because ReadRule uses them to drop unknown ids from
 * each rule. A damaged section is logged and skipped, while a failure around the file as a whole
 * discards the record. On success the result is the number of rules kept, and the caller frees the
 * record with TARVFirewallAdapterFree.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "firewall/firewall_internal.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/list.h"

namespace {

// Stored integers are read as their leading decimal digits.
int StoredInt(const char *text)
{
    // Text without leading digits gives 0, which ReadRule turns into disabled for enabled and 1
    // for protocol.
    return atoi(text);
}

// Reads one [RULE_<n>] section held in hash; NULL when the section is skipped (logged).
TARV_FW_RULES *ReadRule(const char *name, TLIBSZHASH *hash, TARV_FW_SERVICE *services)
{
    const char *ports = TLIBCSzHashGetValue(hash, "ports");
    const char *enabled = TLIBCSzHashGetValue(hash, "enabled");
    const char *source = TLIBCSzHashGetValue(hash, "source");
    const char *protocol = TLIBCSzHashGetValue(hash, "protocol");
    const char *allow = TLIBCSzHashGetValue(hash, "allow");
    // All five fields are required; a rule lacking one is skipped rather than completed with
    // defaults.
    if (ports == nullptr || enabled == nullptr || source == nullptr || protocol == nullptr || allow == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to get rule field");
        return nullptr;
    }
    tarv::FirewallRulesOwner rule;
    if (TARVFirewallBufRuleInit(tarv::Addr(rule)) < 0) {
        TARV_LOG(LOG_ERR, "Fail to init rule structure" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return nullptr;
    }
    int id = 0;
    // The id comes from the section name, so RULE_12 gives 12.
    const int ret = sscanf(name, "RULE_%d", &id);
    if (ret != 1) {
        TARV_LOG(LOG_ERR, "Failed to parse id from '%s', ret = %d", name, ret);
        return nullptr;
    }
    // Null here also covers a SYS: rule whose ids are all unknown, so such a rule vanishes from
    // the loaded chain.
    tarv::MallocPtr<char> filtered(FirewallRuleSysPortsFilter(ports, services));
    if (filtered == nullptr)
        return nullptr;
    const size_t size = strlen(filtered.get()) + 1;
    // The buffer is fitted to the filtered text, with its terminator counted in size. The result
    // goes into a separate pointer because a failed realloc leaves the old block allocated, and
    // rule->ports must still point to it.
    char *resized = static_cast<char *>(realloc(rule->ports, size));
    if (resized == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "Failed to alloc memory" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return nullptr;
    }
    rule->ports = resized;
    memcpy(rule->ports, filtered.get(), size);
    rule->id = id;
    // Any nonzero number is stored as 1, whereas allow keeps its number as read.
    rule->enabled = StoredInt(enabled) != 0 ? 1 : 0;
    rule->allow = StoredInt(allow);
    const int proto = StoredInt(protocol);
    // Zero, negative and non-numeric protocols all become 1.
    rule->protocol = proto <= 0 ? 1 : proto;
    tarv::firewall::CopyCut(rule->source, source);
    return rule.release();
}

}  // namespace

int TARVFirewallRuleGetByAdapter(const char *dir, const char *adapter, TARV_FW_ADAPTER **pAdapter)
{
    if (dir == nullptr || adapter == nullptr || pAdapter == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Zeroed memory matters here: the early returns hand the record out with null rules and policy
    // 0.
    auto *record = static_cast<TARV_FW_ADAPTER *>(calloc(1, sizeof(TARV_FW_ADAPTER)));
    if (record == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "Failed to enum firewall info of %s, errno=0x%X", adapter, TLIBCErrGet());
        return -1;
    }
    TARV_FW_RULES *rules = nullptr;
    // The tail points at the link to fill next, so appending needs no special case for the first
    // rule and the chain keeps the section order.
    TARV_FW_RULES **tail = &rules;
    auto fail = [&] {
        // The specific error is logged first, because the next step replaces it with
        // TLIB_ERR_SYSTEM for the caller.
        TARV_LOG(LOG_ERR, "Failed to enum firewall info of %s, errno=0x%X", adapter, TLIBCErrGet());
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        TARVFirewallRulesFree(rules);
        TARVFirewallAdapterFree(record);
        return -1;
    };

    char path[256];
    const int len = snprintf(path, sizeof(path), "%s/%s.conf", dir, adapter);
    // snprintf returns the length it wanted to write, so 256 or more means the path was cut and
    // could name another file.
    if (len < 0 || static_cast<size_t>(len) >= sizeof(path)) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return fail();
    }
    if (access(path, F_OK) != 0) {
        // A missing file is an adapter without rules: the caller gets an empty record, its name
        // still blank, and 0. Other access errors fail.
        if (errno != ENOENT)
            return fail();
        *pAdapter = record;
        return 0;
    }
    tarv::firewall::CopyCut(record->name, adapter);

    tarv::FirewallServiceListOwner services;
    const int nServices = TARVFirewallServiceEnum(tarv::Addr(services));
    // No services at all is treated as a failure; going on would make the filter drop each rule
    // that names services.
    if (nServices <= 0) {
        TARV_LOG(LOG_ERR, "Failed to enum services, ret=%d", nServices);
        return fail();
    }

    tarv::ListOwner sections{TLIBCSzListAlloc(1024)};
    if (sections.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "Failed to TLIBCSzListAlloc, errno=0X%X", TLIBCErrGet());
        return fail();
    }
    if (TLIBCFileEnumSection(path, sections.addr()) < 0) {
        TARV_LOG(LOG_ERR, "Failed to TLIBCFileEnumSection %s, errno=0X%X", path, TLIBCErrGet());
        return fail();
    }
    if (sections.p->nItem == 0) {
        *pAdapter = record;
        return 0;
    }

    tarv::HashOwner hash{TLIBCSzHashAlloc(1024)};
    if (hash.p == nullptr) {
        TARV_LOG(LOG_ERR, "failed to TLIBCSzHashAlloc, tarv_error=[%X]", TLIBCErrGet());
        return fail();
    }
    int policy = 0;
    int count = 0;
    for (int i = 0; i < sections.p->nItem; ++i) {
        // The hash is shared by all sections, so it is emptied first; otherwise a field missing
        // from this section could be answered by the previous one.
        TLIBCSzHashClear(hash.p);
        const char *name = TLIBCSzListGet(sections.p, i);
        if (name == nullptr) {
            TARV_LOG(LOG_ERR, "section name is NULL, tarv_error=[%X]", TLIBCErrGet());
            continue;
        }
        const int nFields = TLIBCFileGetSection(path, name, hash.addr());
        if (nFields <= 0) {
            TARV_LOG(LOG_ERR, "failed to TLIBCFileGetSection, path: %s, section name: %s, nFields: %d, tarv_error=[%X]\n",
                     path, name, nFields, TLIBCErrGet());
            continue;
        }
        // Names are matched by prefix. If several ADAPTER sections carry a policy, the last one
        // wins; if none does, it stays 0.
        if (strncmp(name, "ADAPTER", 7) == 0) {
            const char *value = TLIBCSzHashGetValue(hash.p, "policy");
            if (value != nullptr)
                policy = StoredInt(value);
        } else if (strncmp(name, "RULE", 4) == 0) {
            TARV_FW_RULES *rule = ReadRule(name, hash.p, services.get());
            if (rule == nullptr)
                continue;
            *tail = rule;
            tail = &rule->next;
            ++count;
        } else {
            TARV_LOG(LOG_ERR, "unknown section name=[%s]", name);
        }
    }
    record->policy = policy;
    record->rules = rules;
    *pAdapter = record;
    return count;
}
