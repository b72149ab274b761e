#include <cstdlib>
#include <cstring>

#include "ea/ea_internal.h"
#include "tarv/error.h"

int TARVEASUpdateEntry(TARVEASTREAM *pStream, int index, unsigned char *pBuffer, uint32_t cbBuffer, int drop)
{
    if (pStream == nullptr || pStream->fd < 0 || index < 0 || index >= pStream->header.attrCount) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TARVEASHEADER &h = pStream->header;
    TARVEASENTRY *entries = pStream->entries;
    const int last = h.attrCount - 1;
    // A value outside the value area would be read from the records or the fork.
    uint64_t need = 0;
    for (int i = 0; i <= last; ++i) {
        const TARVEASENTRY &e = entries[i];
        if (e.offset < h.dataStart || uint64_t{e.offset} + e.length > uint64_t{h.dataStart} + h.dataLength) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        if (i != index || !drop)
            need += e.length;
    }
    if (pBuffer == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (need > cbBuffer) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    // Each value is read on its own and laid back to back in record order, the entry's own
    // last: a client's file may keep its values in another order or with gaps between them.
    uint32_t at = 0;
    for (int i = 0; i <= last; ++i) {
        if (i == index)
            continue;
        if (!EasReadAt(pStream->fd, pBuffer + at, entries[i].length, entries[i].offset)) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return -1;
        }
        at += entries[i].length;
    }
    const TARVEASENTRY moved = entries[index];
    if (!drop && !EasReadAt(pStream->fd, pBuffer + at, moved.length, moved.offset)) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    if (index != last) {
        memmove(&entries[index], &entries[index + 1], static_cast<size_t>(last - index) * sizeof(TARVEASENTRY));
        entries[last] = moved;
    }
    // Without its record the record area shrinks, and the values move up with it.
    const uint32_t dataStart = drop ? h.dataStart - EasRecordSize(moved.nameLen) : h.dataStart;
    uint32_t offset = dataStart;
    for (int i = 0; i <= (drop ? last - 1 : last); ++i) {
        entries[i].offset = offset;
        offset += entries[i].length;
    }
    if (drop) {
        free(entries[last].name);
        memset(&entries[last], 0, sizeof(TARVEASENTRY));
        h.attrCount = static_cast<uint16_t>(last);
    }
    h.dataStart = dataStart;
    h.dataLength = static_cast<uint32_t>(need);
    return 0;
}
