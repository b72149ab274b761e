// Shared pieces of the network module.
#ifndef TARV_LIB_NET_INTERNAL_H
#define TARV_LIB_NET_INTERNAL_H

#include <string>
#include <vector>

namespace tarv::net {

constexpr int kStatTableSize = 32;

// The IPv4 addresses the NetBIOS lookup program gives for host, in its output's order
// (none for a name it would read as an option). Each is the first word of a line that
// holds the name followed by "<" and parses as an IPv4 address.
std::vector<std::string> NetBiosLookup(const char *host);

}  // namespace tarv::net

#endif
