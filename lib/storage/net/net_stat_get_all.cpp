/*
 * Fills the caller's array with the traffic counters of the network interfaces, read from
 * /proc/net/dev, and sorts it by name. At most max entries are taken, in the order of the file, so
 * sorting does not change which ones are kept. The result is the number filled, or -1 with the
 * error code set.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/guard.h"
#include "tarv/error.h"
#include "tarv/net.h"

int TLIBNetStatGetAll(TARV_NET_STAT *stats, int max)
{
    if (stats == nullptr || max <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::FilePtr fp(fopen("/proc/net/dev", "re"));
    if (!fp) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    char line[512];
    int headers = 0;
    int n = 0;
    while (n < max && fgets(line, sizeof(line), fp.get()) != nullptr) {
        // The first two lines of /proc/net/dev are column titles.
        if (headers < 2) {
            ++headers;
            continue;
        }
        char *colon = strchr(line, ':');
        if (colon == nullptr)
            continue;
        *colon = '\0';
        const char *name = line + strspn(line, " \t");
        if (strstr(name, "mon.") != nullptr)
            continue;
        TARV_NET_STAT &st = stats[n];
        long long rxBytes = 0, rxPackets = 0, txBytes = 0, txPackets = 0;
        // Receive bytes and packets come first, then six skipped columns, then transmit bytes and
        // packets. Skipped columns do not count in the result, hence 4.
        if (sscanf(colon + 1, "%lld %lld %*s %*s %*s %*s %*s %*s %lld %lld", &rxBytes, &rxPackets, &txBytes,
                   &txPackets) != 4)
            continue;
        memset(&st, 0, sizeof(st));
        st.valid = 1;
        snprintf(st.name, sizeof(st.name), "%.15s", name);
        st.rxBytes = rxBytes;
        st.rxPackets = rxPackets;
        st.txBytes = txBytes;
        st.txPackets = txPackets;
        ++n;
    }
    // fgets returns null both at the end and on a read error.
    if (ferror(fp.get())) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return -1;
    }
    qsort(stats, static_cast<size_t>(n), sizeof(TARV_NET_STAT), NetStatNameCmp);
    return n;
}
