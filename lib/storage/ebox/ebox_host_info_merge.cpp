/*
 * Turns the list of scanned hosts into a list of units. Hosts with EMID 0 become units, and the
 * others are first sorted into a temporary member list. Each member then gets a fresh handle,
 * which is chained to the unit whose head host matches it. The source list stays the caller's to
 * free, and NULL comes back when there is no unit or the order cannot be parsed.
 */
#include <syslog.h>

#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "ebox_internal.h"
#include "tarv/str.h"

namespace {

using KeyGet = int (*)(EBOX_HANDLE *, char *, int);

// The first unit whose head host gives the same value of a key as the member.
bool JoinBy(EBOX_HOST_INFO *units, EBOX_HANDLE *member, KeyGet get)
{
    char mine[128];
    if (!get(member, mine, sizeof(mine)))
        return false;
    for (EBOX_HOST_INFO *u = units; u != nullptr; u = u->pNext) {
        char theirs[128];
        // A unit's pChain is its head host's handle, so the member is compared with the head.
        if (u->handle.pChain != nullptr && get(u->handle.pChain, theirs, sizeof(theirs)) &&
            strcmp(mine, theirs) == 0)
            return EBoxHostChainAppend(u, member) != 0;
    }
    return false;
}

}  // namespace

EBOX_HOST_INFO *TARVEBoxHostInfoMerge(EBOX_HOST_INFO *pList)
{
    if (pList == nullptr)
        return nullptr;
    TLIBSZLIST *seq = nullptr;
    char order[128];
    // Without this key seq stays NULL, and each unit gets place 1.
    if (EBoxInfoKeyGet("eunitseq", EBOX_UNIT_SEQ_FILE, order, sizeof(order))) {
        if ((seq = TLIBCSzListAlloc(512)) == nullptr) {
            TARV_LOG(LOG_ERR, "no mem space available.");
            return nullptr;
        }
        if (TLIBCStrTok(order, ",", &seq) < 0) {
            TARV_LOG(LOG_ERR, "failed to parse host sequence.");
            TLIBCSzListFree(seq);
            return nullptr;
        }
    }

    EBOX_HOST_INFO *units = nullptr, *members = nullptr;
    for (EBOX_HOST_INFO *host = pList; host != nullptr; host = host->pNext) {
        // A host that cannot be inserted is logged and dropped; the rest still merge.
        int ok = EBoxHostIsUnitHead(&host->handle) ? EBoxHostInfoInsert(&units, host, seq)
                                                   : EBoxHostInfoInsert(&members, host, nullptr);
        if (!ok)
            TARV_LOG(LOG_ERR, "failed to merge host %u",
                     static_cast<unsigned>(host->hostNo));
    }
    TLIBCSzListFree(seq);

    // A member joins the unit on the same SATA host, else the one on the same port.
    for (EBOX_HOST_INFO *m = members; units != nullptr && m != nullptr; m = m->pNext) {
        auto *handle = static_cast<EBOX_HANDLE *>(calloc(1, sizeof(EBOX_HANDLE)));
        if (handle == nullptr)
            continue;
        // Once joined, the handle belongs to the unit's chain, so it is freed here only when no
        // unit took it.
        if (!TARVEBoxHandleGet(m->szHostDir, handle, m->hostNo) ||
            (!JoinBy(units, handle, EBoxHostSataHostGet) && !JoinBy(units, handle, EBoxHostPortNoGet)))
            free(handle);
    }
    TARVEBoxHostInfoFree(members);
    return units;
}
