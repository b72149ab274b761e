// The firewall's entries for the service definition files: the firewall lists them beside
// its built-in services, and asks for them through its hook.
#include <cstdio>
#include <cstdlib>

#include "common/guard.h"
#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/firewall.h"
#include "tarv/list.h"

// Builds the new list aside and swaps it in at the end, so a failure midway leaves side->ports as
// it was, though side->protocol may have changed by then. A single port 80 and a range 5000 to
// 5010 become "80" and "5000-5010".
int FirewallPortListFromConf(const TARV_SERVICE_CONF_PORT *ports, TARV_FW_PORT_SIDE *side)
{
    if (side == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters, tarverr=" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    if (ports == nullptr)
        return -1;
    tarv::ListOwner list{TLIBCSzListAlloc(128)};
    if (list.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to allocate for ports number, tarverr=" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    for (const TARV_SERVICE_CONF_PORT *p = ports; p != nullptr; p = p->next) {
        // Set before the kind is looked at, so an item that adds no port text still sets the
        // protocol.
        side->protocol = TARVFirewallProtocolFromConf(p->protocol);
        char text[32];
        if (p->kind == TARV_SERVICE_PORT_SINGLE)
            snprintf(text, sizeof(text), "%d", p->first);
        else if (p->kind == TARV_SERVICE_PORT_RANGE)
            snprintf(text, sizeof(text), "%d-%d", p->first, p->last);
        else
            continue;
        if (TLIBCSzListPush(list.addr(), text) < 0) {
            TARV_LOG(LOG_ERR, "Failed to allocate for ports number, tarverr=" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
    }
    // The old list goes once the new one is complete. Without release() the owner would free the
    // list that side now points to.
    TLIBCSzListFree(side->ports);
    side->ports = list.release();
    return 0;
}

namespace {

using tarv::service::CopyCut;

// The entry stays with its owner until release(), so each early return frees it. The zeroed memory
// matters: FirewallPortListFromConf frees whatever list a side holds, so both must start as null.
TARV_FW_SERVICE *SectionEntry(const TARV_SERVICE_CONF &file, const TARV_SERVICE_CONF_SECTION &section)
{
    tarv::FirewallServiceListOwner entry(static_cast<TARV_FW_SERVICE *>(calloc(1, sizeof(TARV_FW_SERVICE))));
    if (entry == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "Failed to allocate for service, tarverr=" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return nullptr;
    }
    CopyCut(entry->id, section.id);
    // A file without a support key counts as supported. With a key, anything but a found "yes" in
    // the defaults, a failed lookup included, gives 0.
    entry->supported =
        file.supportKey[0] != '\0'
            ? (TLIBCFileCheckKeyValue(TLIB_INFO_DEFAULTS_CONF, file.supportKey, "yes", 1) == 1 ? 1 : 0)
            : 1;
    entry->portForward = section.portForward;
    CopyCut(entry->titleSection, section.titleSection);
    CopyCut(entry->titleKey, section.titleKey);
    CopyCut(entry->title, section.title);
    CopyCut(entry->descSection, section.descSection);
    CopyCut(entry->descKey, section.descKey);
    CopyCut(entry->desc, section.desc);
    // Source ports are optional, destination ports are not: a null dstPorts makes the second call
    // return -1 and the section yields no entry.
    if (section.srcPorts != nullptr && FirewallPortListFromConf(section.srcPorts, &entry->src) < 0) {
        TARV_LOG(LOG_ERR, "Failed to parse section [%s] src ports for firewall services, tarverr=" TLIBC_ERR_FMT,
                 section.id, TLIBC_ERR_ARGS);
        return nullptr;
    }
    if (FirewallPortListFromConf(section.dstPorts, &entry->dst) < 0) {
        TARV_LOG(LOG_ERR, "Failed to parse section [%s] dst ports for firewall services, tarverr=" TLIBC_ERR_FMT,
                 section.id, TLIBC_ERR_ARGS);
        return nullptr;
    }
    return entry.release();
}

}  // namespace

// *pList must be null or a valid list on entry, because it becomes the tail of the new entries.
// Sections A and B in that order leave the list as B, A, then the earlier items. A section that
// fails is left out and the walk goes on, so the count can be lower than the number of sections.
int ServiceFirewallServicesPush(TARV_FW_SERVICE **pList)
{
    TARV_SERVICE_CONF *files = nullptr;
    const int nFiles = TLIBServiceConfEnum(&files, TARV_SERVICE_CONF_SYSTEM | TARV_SERVICE_CONF_LOCAL);
    if (nFiles > 0 && files == nullptr)
        TARV_LOG(LOG_ERR, "Bad parameters, tarverr=" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
    int count = 0;
    for (const TARV_SERVICE_CONF *file = files; file != nullptr; file = file->next) {
        for (const TARV_SERVICE_CONF_SECTION *s = file->sections; s != nullptr; s = s->next) {
            TARV_FW_SERVICE *entry = SectionEntry(*file, *s);
            if (entry == nullptr)
                continue;
            entry->next = *pList;
            *pList = entry;
            ++count;
        }
    }
    // The entries hold their own copies of the texts, so the definitions can be freed here.
    TLIBServiceConfListFree(files);
    return count;
}
