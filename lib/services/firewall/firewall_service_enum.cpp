/*
 * Builds the list of firewall services, first from the built-in table and then from the definition
 * files through DefinedServicesPush. A table row that yields no usable ports is left out without
 * failing the enumeration. The caller owns the result and frees it with
 * TARVFirewallServiceListFree.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/log.h"
#include "firewall/firewall_internal.h"
#include "firewall/service_hooks.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"

namespace {

// Just an explicit yes counts; a missing key or a failed read means unsupported.
bool Supported(const char *supportKey)
{
    return TLIBCFileCheckKeyValue(TLIB_INFO_DEFAULTS_CONF, supportKey, "yes", 1) == 1;
}

// Null and zero items are treated alike, since a port getter may store no list at all.
bool EmptyList(const TLIBSZLIST *list)
{
    return list == nullptr || list->nItem == 0;
}

// Fills one side of a built-in row; false when the row is to be left out.
bool RowSide(const TARV_FW_SERVICE_DEF &row, const TARV_FW_SERVICE_DEF_SIDE &def, TARV_FW_PORT_SIDE &side,
             const char *name)
{
    side.protocol = def.protocol;
    // Fixed text takes precedence over a callback. The parsed list belongs to the entry from here
    // on.
    if (def.portText != nullptr) {
        if (FirewallPortTextToList(def.portText, &side.ports) < 0) {
            TARV_LOG(LOG_ERR, "Failed to parse %s ports in firewall services: %s", name, row.id);
            return false;
        }
        return true;
    }
    if (def.callback == nullptr) {
        TARV_LOG(LOG_ERR, "No specified %s ports in firewall services: %s", name, row.id);
        return false;
    }
    // The return value alone does not show that ports exist: FirewallHttpExtraPortGet returns 0
    // both with and without a list, so the list is checked below.
    const int ret = def.callback(&side.ports);
    if (ret < 0) {
        TARV_LOG(LOG_ERR, "Failed to enum %s ports in firewall services: %s", name, row.id);
        return false;
    }
    // A switched-off feature lists no ports: the service is simply absent.
    return ret > 0 || !EmptyList(side.ports);
}

// Returns null for any row that cannot be completed, which the enumeration treats as a skip.
TARV_FW_SERVICE *BuiltInEntry(const TARV_FW_SERVICE_DEF &row)
{
    // Zeroing gives null links and port lists, so the entry can be passed to the list free even
    // when just one side was filled.
    auto *entry = static_cast<TARV_FW_SERVICE *>(calloc(1, sizeof(TARV_FW_SERVICE)));
    if (entry == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "Failed to allocate for service, errno=0x%X", TLIBCErrGet());
        return nullptr;
    }
    tarv::firewall::CopyCut(entry->id, row.id);
    // A support key overrides the row's default. An unsupported service stays in the list with
    // supported set to 0.
    entry->supported = row.supportKey != nullptr ? (Supported(row.supportKey) ? 1 : 0) : row.defaultSupported;
    entry->portForward = row.portForward;
    tarv::firewall::CopyCut(entry->titleSection, row.titleSection);
    tarv::firewall::CopyCut(entry->titleKey, row.titleKey);
    tarv::firewall::CopyCut(entry->descSection, row.descSection);
    tarv::firewall::CopyCut(entry->descKey, row.descKey);
    if ((row.src.present && !RowSide(row, row.src, entry->src, "src")) ||
        (row.dst.present && !RowSide(row, row.dst, entry->dst, "dst"))) {
        TARVFirewallServiceListFree(entry);
        return nullptr;
    }
    return entry;
}

}  // namespace

int TARVFirewallServiceEnum(TARV_FW_SERVICE **pList)
{
    if (pList == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    TARV_FW_SERVICE *list = nullptr;
    int count = 0;
    for (const TARV_FW_SERVICE_DEF *row = kFirewallServiceTable; row->id != nullptr; ++row) {
        TARV_FW_SERVICE *entry = BuiltInEntry(*row);
        if (entry == nullptr)
            continue;
        // Entries are put in front, so the built-in services end up in reverse table order.
        entry->next = list;
        list = entry;
        ++count;
    }

    // The services of the definition files come from the services level.
    const int defined = tarv::firewall::DefinedServicesPush(&list);
    // A negative result, such as when no hook is set, leaves the count at the built-in services.
    if (defined > 0)
        count += defined;
    *pList = list;
    return count;
}
