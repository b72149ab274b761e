/*
 * Allocates one zeroed rule with its own ports buffer, to be released by TARVFirewallRulesFree.
 */
#include <cstdlib>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/firewall.h"

namespace {
constexpr size_t kPortsSize = 1024;
}

int TARVFirewallBufRuleInit(TARV_FW_RULES **pRule)
{
    // A non-null *pRule is refused, since overwriting it would lose the rule it points to.
    if (pRule == nullptr || *pRule != nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "Bad parameters" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    auto *rule = static_cast<TARV_FW_RULES *>(calloc(1, sizeof(TARV_FW_RULES)));
    if (rule == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "Fail to allocate TARV_FW_RULES structure" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    // This is a starting size: ReadRule later resizes the buffer to its text, so code must not
    // count on 1024 bytes in a finished rule.
    rule->ports = static_cast<char *>(calloc(1, kPortsSize));
    if (rule->ports == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "Failed to allocate memory." TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        free(rule);
        *pRule = nullptr;
        return -1;
    }
    *pRule = rule;
    return 0;
}
