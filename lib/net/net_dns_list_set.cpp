/*
 * Replaces the static name server list and then switches DNS to static mode. Every entry must pass
 * the address check before anything is written, and the new file is built under a temporary name
 * and renamed over the old one. If the mode switch fails the result is -1, though the new list is
 * already in place.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/list.h"
#include "tarv/net.h"

int TLIBNetDNSListSet(TLIBSZLIST *pList)
{
    if (pList == nullptr || pList->nItem <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (int i = 0; i < pList->nItem; ++i) {
        const char *server = TLIBCSzListGet(pList, i);
        if (server == nullptr || *server == '\0' || TLIBNetIPAddrFamilyGet(server) == 0) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
    }
    char tmp[64];
    std::snprintf(tmp, sizeof tmp, "%s.XXXXXX", TARV_RESOLV_CONF_STATIC);
    FILE *fp = TLIBCFileTempfileOpen(tmp);
    if (fp == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    // A staging file cut short would pass for the whole list: it replaces the old one only
    // when every line reached the disk.
    bool written = true;
    for (int i = 0; i < pList->nItem && written; ++i)
        written = std::fprintf(fp, "nameserver\t%s\n", TLIBCSzListGet(pList, i)) > 0;
    // Each call stands before the && so that it runs even after an earlier failure; otherwise fp
    // could stay open.
    written = std::fflush(fp) == 0 && written;
    written = fsync(fileno(fp)) == 0 && written;
    written = std::fclose(fp) == 0 && written;
    if (!written) {
        unlink(tmp);
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    if (rename(tmp, TARV_RESOLV_CONF_STATIC) != 0) {
        unlink(tmp);
        TLIBC_ERR_SET(TLIB_ERR_RENAME);
        return -1;
    }
    return TLIBNetDNSModeSet("static") < 0 ? -1 : 0;
}
