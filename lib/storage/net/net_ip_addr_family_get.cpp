/*
 * Classifies address text as AF_INET or AF_INET6 by parsing it, with 0 for null or anything else.
 */
#include <arpa/inet.h>

#include "tarv/net.h"

int TLIBNetIPAddrFamilyGet(const char *szAddr)
{
    if (szAddr == nullptr)
        return 0;
    unsigned char buf[sizeof(struct in6_addr)];
    if (inet_pton(AF_INET, szAddr, buf) == 1)
        return AF_INET;
    if (inet_pton(AF_INET6, szAddr, buf) == 1)
        return AF_INET6;
    return 0;
}
