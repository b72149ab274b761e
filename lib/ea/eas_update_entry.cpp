/*
 * Moves one entry of an attribute table to the last place, or drops it, and gathers the value
 * bytes in their new order in the caller's buffer. Every check and read comes before the first
 * change to the table, so a -1 return leaves header and entries as they were.
 */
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
    // Copied because the memmove below overwrites this slot.
    const TARVEASENTRY moved = entries[index];
    const uint32_t need = drop ? h.dataLength - moved.length : h.dataLength;
    // A value outside the value area would give negative lengths below.
    if (pBuffer == nullptr || moved.offset < h.dataStart ||
        uint64_t{moved.offset} + moved.length > uint64_t{h.dataStart} + h.dataLength) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (cbBuffer < need) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    const int last = h.attrCount - 1;
    // Values before the entry and behind it, back to back.
    const uint32_t before = moved.offset - h.dataStart;
    // With dataStart 100, dataLength 60 and a value of 10 bytes at 120, before is 20 and after is
    // 30.
    const uint32_t after = h.dataStart + h.dataLength - (moved.offset + moved.length);
    if (!EasReadAt(pStream->fd, pBuffer, before, h.dataStart) ||
        !EasReadAt(pStream->fd, pBuffer + before, after, uint64_t{moved.offset} + moved.length)) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    if (!drop && !EasReadAt(pStream->fd, pBuffer + before + after, moved.length, moved.offset)) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    if (index != last) {
        // The gap left by the value closes, so each entry behind it moves down by moved.length.
        memmove(&entries[index], &entries[index + 1], static_cast<size_t>(last - index) * sizeof(TARVEASENTRY));
        for (int i = index; i < last; ++i)
            entries[i].offset -= moved.length;
        entries[last] = moved;
    }
    if (drop) {
        // Offsets count from the start of the file, so a table shorter by one record also brings
        // each value forward by r.
        const uint32_t r = EasRecordSize(moved.nameLen);
        for (int i = 0; i <= last; ++i)
            entries[i].offset -= r;
        h.attrCount = static_cast<uint16_t>(last);
        // When the only entry is dropped, slot 0 still holds it here, which is why the slot is
        // cleared last.
        h.dataStart = entries[0].offset;
        h.dataLength -= moved.length;
        free(entries[last].name);
        memset(&entries[last], 0, sizeof(TARVEASENTRY));
    } else if (index != last) {
        // The kept value now follows the value of the entry before it.
        entries[last].offset = entries[last - 1].offset + entries[last - 1].length;
    }
    return 0;
}
