// Shared pieces of the firewall module.
#ifndef TARV_LIB_FIREWALL_INTERNAL_H
#define TARV_LIB_FIREWALL_INTERNAL_H

#include <cstring>

#include "tarv/firewall.h"
#include "tarv/list.h"

// The built-in service table, ended by a row without id.
extern const TARV_FW_SERVICE_DEF kFirewallServiceTable[];

// Splits a comma list of port numbers into a new 128-byte string list stored in *pList.
int FirewallPortTextToList(const char *text, TLIBSZLIST **pList);
// A heap copy of a rule's ports text whose "SYS:" list keeps only ids of the list, or NULL.
char *FirewallRuleSysPortsFilter(const char *ports, TARV_FW_SERVICE *services);

namespace tarv::firewall {

// Pushes one port string onto a new 128-byte list stored in *pPorts; false when the list
// cannot be made or grown (logged), *pPorts then unchanged.
bool PortListOf(const char *port, TLIBSZLIST **pPorts);

// Copies text into a fixed field, cut to fit (the stored forms keep the field sizes).
template <size_t N>
void CopyCut(char (&field)[N], const char *text)
{
    const size_t n = strnlen(text, N - 1);
    memcpy(field, text, n);
    field[n] = '\0';
}

}  // namespace tarv::firewall

#endif
