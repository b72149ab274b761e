/*
 * Turns a host name into IPv4 and IPv6 address texts, first through getaddrinfo and then, if that
 * stored or counted nothing, through a NetBIOS lookup. The result is the number of addresses
 * stored, or with blCountAll the number found, which may exceed capacity. The port only takes part
 * in the query; it is not stored in the entries.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/log.h"
#include "net/net_internal.h"
#include "tarv/net.h"

int NetHostResolveWithPort(const char *host, int port, TARV_NET_ADDR *addrs, int capacity, int blCountAll)
{
    if (host == nullptr)
        return 0;
    if (addrs != nullptr && capacity > 0)
        memset(addrs, 0, sizeof(TARV_NET_ADDR) * static_cast<size_t>(capacity));
    // From here a null array is the same as capacity 0, so the loops below never write through it.
    if (addrs == nullptr || capacity < 0)
        capacity = 0;

    return tarv::OrOutOfMemory(0, [&] {
        int count = 0;
        struct addrinfo hints;
        memset(&hints, 0, sizeof(hints));
        hints.ai_family = AF_UNSPEC;
        // Asking for one socket type keeps getaddrinfo from repeating an address for each type.
        hints.ai_socktype = SOCK_STREAM;
        const std::string service = port != -1 ? std::to_string(port) : std::string();
        struct addrinfo *results = nullptr;
        if (getaddrinfo(host, port != -1 ? service.c_str() : nullptr, &hints, &results) == 0) {
            for (const struct addrinfo *ai = results; ai != nullptr; ai = ai->ai_next) {
                if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6)
                    continue;
                // With capacity 2 and five addresses, the result is 5 when blCountAll is set and 2
                // otherwise.
                if (count >= capacity) {
                    if (!blCountAll)
                        break;
                    ++count;
                    continue;
                }
                TARV_NET_ADDR &out = addrs[count];
                const void *raw = ai->ai_family == AF_INET
                                      ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(ai->ai_addr)->sin_addr)
                                      : static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(ai->ai_addr)->sin6_addr);
                // The count does not move on a failure, so the next address takes the same slot.
                if (inet_ntop(ai->ai_family, raw, out.address, sizeof(out.address)) == nullptr)
                    continue;
                out.family = ai->ai_family;
                ++count;
            }
            freeaddrinfo(results);
        }
        if (count > 0)
            return count;

        // A name with a dot or colon is not tried over NetBIOS.
        if (strchr(host, '.') != nullptr || strchr(host, ':') != nullptr)
            return count;
        for (const std::string &address : tarv::net::NetBiosLookup(host)) {
            if (count >= capacity) {
                if (!blCountAll)
                    break;
                ++count;
                continue;
            }
            snprintf(addrs[count].address, sizeof(addrs[count].address), "%s", address.c_str());
            addrs[count].family = AF_INET;
            ++count;
        }
        return count;
    });
}
