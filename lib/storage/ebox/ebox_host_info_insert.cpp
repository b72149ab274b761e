/*
 * Builds a fresh record from a scanned host and links it into a list. A unit head gets a unit
 * handle, a disk list and a place in the hot-plug order, and goes to the end. Another host gets a
 * host handle and is sorted in by EMID. The source record's handle and disk list are not shared,
 * so the two records can be freed separately.
 */
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "ebox_internal.h"
#include "tarv/str.h"

namespace {

// The unit's place in the hot-plug order: 1 + the index of the first disk-name prefix
// that the unit's first disk begins with, 0 when none does.
int UnitSeqOf(TLIBSZLIST *disks, TLIBSZLIST *seq)
{
    // Without a configured order each unit gets place 1.
    if (seq == nullptr)
        return 1;
    const char *first = disks != nullptr && disks->nItem > 0 ? TLIBCSzListGet(disks, 0) : nullptr;
    if (first == nullptr)
        return 0;
    if (strncmp(first, "/dev/", 5) == 0)
        first += 5;
    // With the order sdx,sdg, a first disk /dev/sdga has become sdga, matches sdg at index 1 and
    // gives 2.
    for (int i = 0; i < seq->nItem; ++i) {
        const char *prefix = TLIBCSzListGet(seq, i);
        if (prefix != nullptr && prefix[0] != '\0' && strncmp(first, prefix, strlen(prefix)) == 0)
            return i + 1;
    }
    return 0;
}

bool HeadFill(EBOX_HOST_INFO *rec, TLIBSZLIST *seq)
{
    // The unit handle must come first, because the second call fills the host handle in its
    // pChain. On false the caller frees whatever rec already holds.
    if (!TARVEBoxUnitHandleGet(rec->szHostDir, &rec->handle, rec->hostNo) ||
        !TARVEBoxHandleGet(rec->szHostDir, rec->handle.pChain, rec->hostNo))
        return false;
    char buf[1024];
    if (rec->handle.ops.DeviceListGet == nullptr || !rec->handle.ops.DeviceListGet(&rec->handle, buf, sizeof(buf)))
        return false;
    if ((rec->pDiskList = TLIBCSzListAlloc(512)) == nullptr || TLIBCStrTok(buf, ",", &rec->pDiskList) < 0)
        return false;
    rec->unitSeq = UnitSeqOf(rec->pDiskList, seq);
    return true;
}

// ok tells an unreadable EMID from a real 0.
long EmidOf(EBOX_HANDLE *h, bool *ok)
{
    char emid[32];
    *ok = TARVEBoxHostInfoDeviceEMIDGet(h, emid) != 0;
    return *ok ? strtol(emid, nullptr, 10) : 0;
}

}  // namespace

int EBoxHostInfoInsert(EBOX_HOST_INFO **ppList, EBOX_HOST_INFO *pHost, TLIBSZLIST *pSeq)
{
    if (ppList == nullptr || pHost == nullptr)
        return 0;
    auto *rec = static_cast<EBOX_HOST_INFO *>(calloc(1, sizeof(EBOX_HOST_INFO)));
    if (rec == nullptr)
        return 0;
    memcpy(rec->szVendorId, pHost->szVendorId, sizeof(rec->szVendorId));
    memcpy(rec->szDeviceId, pHost->szDeviceId, sizeof(rec->szDeviceId));
    memcpy(rec->szHostDir, pHost->szHostDir, sizeof(rec->szHostDir));
    rec->hostNo = pHost->hostNo;
    rec->deepSleepSupport = pHost->deepSleepSupport;

    if (EBoxHostIsUnitHead(&pHost->handle)) {
        if (!HeadFill(rec, pSeq)) {
            TARVEBoxHostInfoFree(rec);
            return 0;
        }
        EBOX_HOST_INFO **end = ppList;
        while (*end != nullptr)
            end = &(*end)->pNext;
        *end = rec;
        return 1;
    }

    bool ok = false;
    long emid = 0;
    if (TARVEBoxHandleGet(rec->szHostDir, &rec->handle, rec->hostNo))
        emid = EmidOf(&rec->handle, &ok);
    if (!ok) {
        TARV_LOG(LOG_ERR, "Failed to get EMID of %s", rec->szHostDir);
        TARVEBoxHostInfoFree(rec);
        return 0;
    }
    rec->unitSeq = pHost->unitSeq;
    // Members stay in EMID order; equal EMIDs keep the order they came in.
    EBOX_HOST_INFO **at = ppList;
    while (*at != nullptr) {
        bool known = false;
        long other = EmidOf(&(*at)->handle, &known);
        // With EMIDs 1 and 3 listed, a new 2 stops at 3 and goes before it; records whose EMID
        // cannot be read are passed over.
        if (known && other > emid)
            break;
        at = &(*at)->pNext;
    }
    rec->pNext = *at;
    *at = rec;
    return 1;
}
