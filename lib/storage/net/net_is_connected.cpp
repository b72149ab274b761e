/*
 * Tests whether a host accepts a stream connection on a port. Addresses from getaddrinfo are tried
 * in turn until one connects, and if none does, those from the NetBIOS lookup follow. The time
 * limit holds for each attempt, not for the call: three silent addresses with a limit of 5 seconds
 * take about 15 seconds, besides the time for the lookups.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "net/net_internal.h"
#include "tarv/net.h"

namespace {

// One non-blocking connect, waited for at most seconds. A connect that had to be waited
// for sends the peer one zero byte once it is done; one that succeeds at once sends nothing.
bool TryConnect(int family, int type, int protocol, const struct sockaddr *addr, socklen_t addrLen, int seconds)
{
    tarv::UniqueFd sock(socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol));
    if (!sock)
        return false;
    if (connect(sock.get(), addr, addrLen) == 0)
        return true;
    // Only EINPROGRESS means the connect is still under way and worth waiting for.
    if (errno != EINPROGRESS)
        return false;
    struct pollfd pfd = {sock.get(), POLLIN | POLLOUT, 0};
    // Zero or fewer seconds means a single look without waiting. Above 2147483 seconds the product
    // would overflow an int, so the wait is held at INT_MAX.
    const int timeoutMs = seconds <= 0 ? 0 : (seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000);
    int ret;
    do
        ret = poll(&pfd, 1, timeoutMs);
    while (ret < 0 && errno == EINTR);
    // A poll result of 0 is a timeout; an event alone is not enough either, since a refused
    // connect raises one too.
    if (ret <= 0 || NetConnectIsDone(sock.get(), pfd.revents) != 1)
        return false;
    // A peer that has reset already must not end this process with SIGPIPE.
    const char zero = 0;
    (void)send(sock.get(), &zero, 1, MSG_NOSIGNAL);
    return true;
}

}  // namespace

int TLIBNetIsConnected(const char *host, int port, int seconds)
{
    if (host == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameter, szHost is NULL");
        return 0;
    }
    return tarv::OrOutOfMemory(0, [&] {
        const std::string service = std::to_string(port);
        struct addrinfo hints;
        memset(&hints, 0, sizeof(hints));
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        struct addrinfo *results = nullptr;
        if (getaddrinfo(host, service.c_str(), &hints, &results) == 0) {
            bool connected = false;
            for (const struct addrinfo *ai = results; ai != nullptr && !connected; ai = ai->ai_next)
                connected = TryConnect(ai->ai_family, ai->ai_socktype, ai->ai_protocol, ai->ai_addr, ai->ai_addrlen,
                                       seconds);
            freeaddrinfo(results);
            if (connected)
                return 1;
        }
        // This is also reached when getaddrinfo gave addresses but none connected, whereas
        // NetHostResolveWithPort turns to NetBIOS only when it has no address.
        for (const std::string &address : tarv::net::NetBiosLookup(host)) {
            struct sockaddr_in sin;
            memset(&sin, 0, sizeof(sin));
            sin.sin_family = AF_INET;
            sin.sin_port = htons(static_cast<uint16_t>(port));
            if (inet_pton(AF_INET, address.c_str(), &sin.sin_addr) != 1)
                continue;
            if (TryConnect(AF_INET, SOCK_STREAM, 0, reinterpret_cast<const struct sockaddr *>(&sin), sizeof(sin),
                           seconds))
                return 1;
        }
        return 0;
    });
}
