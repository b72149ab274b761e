/*
 * Collects the distinct local ports within a range, both ends included, from the kernel's IPv4 and
 * IPv6 socket tables. Protocol 1 reads the TCP tables and any other value the UDP ones. pCount
 * brings in the array's capacity and takes back the number found.
 */
#include <cerrno>
#include <cstdio>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/net.h"

int TLIBNetGetPortUsedInRange(int *ports, int *pCount, int first, int last, int protocol)
{
    if (ports == nullptr || pCount == nullptr || *pCount < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const int capacity = *pCount;
    const char *const tcp[] = {"/proc/net/tcp", "/proc/net/tcp6"};
    const char *const udp[] = {"/proc/net/udp", "/proc/net/udp6"};
    const char *const *files = protocol == 1 ? tcp : udp;
    int found = 0;
    for (int f = 0; f < 2; ++f) {
        tarv::FilePtr fp(fopen(files[f], "re"));
        if (!fp) {
            TARV_LOG(LOG_ERR, "Fail to open [%s], errno=[%d/%m]", files[f], errno);
            continue;
        }
        char line[1024];
        while (fgets(line, sizeof(line), fp.get()) != nullptr) {
            unsigned int port = 0;
            // The heading line does not fit this pattern and is skipped. In "0: 00000000:1F90" the
            // address is passed over and 1F90 is read as hexadecimal, giving 8080.
            if (sscanf(line, "%*d: %*64[0-9A-Fa-f]:%X", &port) != 1)
                continue;
            const int p = static_cast<int>(port);
            if (p < first || p > last)
                continue;
            bool seen = false;
            for (int i = 0; i < found && !seen; ++i)
                seen = ports[i] == p;
            // Once the array is full, further ports are dropped without an error.
            if (!seen && found < capacity)
                ports[found++] = p;
        }
    }
    *pCount = found;
    return 0;
}
