/*
 * Resolves a host without a port, which -1 stands for.
 */
#include "tarv/net.h"

int TLIBNetHostResolve(const char *host, TARV_NET_ADDR *addrs, int capacity, int blCountAll)
{
    return NetHostResolveWithPort(host, -1, addrs, capacity, blCountAll);
}
