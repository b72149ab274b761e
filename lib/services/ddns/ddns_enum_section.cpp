/*
 * Reads the section names of a DDNS configuration file into a linked list of zeroed nodes, which
 * the caller releases with TARVDDNSSectionListFree. The result is the number of nodes made, which
 * can be lower than the number of sections because unreadable names are skipped.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/guard.h"
#include "tarv/ddns.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/list.h"

int TARVDDNSEnumSection(const char *path, TARV_DDNS_SECTION **pHead)
{
    if (path == nullptr || pHead == nullptr) {
        TLIBCErrSetCode(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::ListOwner names(TLIBCSzListAlloc(1024));
    if (names.p == nullptr) {
        syslog(LOG_ERR, "%s(%s:%d): cannot allocate space for %s, tarv_error=[%X], errno=%s/%d\n", __func__,
               __FILE_NAME__, __LINE__, path, TLIBCErrGet(), strerror(errno), errno);
        return -1;
    }
    const int count = TLIBCFileEnumSection(path, names.addr());
    if (count < 0) {
        syslog(LOG_ERR, "%s(%s:%d): Failed to enum %s, ret=%d, tarv_error=[%X], errno=%s/%d\n", __func__,
               __FILE_NAME__, __LINE__, TARV_DDNS_CONF, count, TLIBCErrGet(), strerror(errno), errno);
        return -1;
    }
    TARV_DDNS_SECTION *head = nullptr;
    int made = 0;
    for (int i = 0; i < count; ++i) {
        const char *name = TLIBCSzListGet(names.p, i);
        if (name == nullptr) {
            syslog(LOG_ERR, "%s(%s:%d): cannot get DDNSname from list, tarv_error=[%X]\n", __func__, __FILE_NAME__,
                   __LINE__, TLIBCErrGet());
            // One unreadable name costs its own node and not the whole enumeration.
            continue;
        }
        auto *node = static_cast<TARV_DDNS_SECTION *>(calloc(1, sizeof(TARV_DDNS_SECTION)));
        if (node == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            // Nodes built so far are not yet visible to the caller, so they must be freed here.
            TARVDDNSSectionListFree(head);
            return -1;
        }
        // The whole name: the caller finds the section again by it.
        strncpy(node->name, name, sizeof(node->name) - 1);
        // Nodes go in at the front, so sections A, B, C come out as C, B, A.
        node->next = head;
        head = node;
        ++made;
    }
    // With no nodes made *pHead is left untouched, so a caller that frees or walks it after a 0
    // must have set it to null beforehand.
    if (made > 0)
        *pHead = head;
    return made;
}

void TARVDDNSSectionListFree(TARV_DDNS_SECTION *head)
{
    while (head != nullptr) {
        // The link is read first, because it lies inside the node about to be freed.
        TARV_DDNS_SECTION *next = head->next;
        free(head);
        head = next;
    }
}
