/*
 * Writes the header and the attribute records to the start of the file. Before that it brings the
 * descriptors in line with dataStart and dataLength, so the stream's own header changes too.
 * Values and fork are left to the caller, who must have read the old fork position beforehand.
 */
#include <unistd.h>

#include <cstring>
#include <utility>

#include "common/fd.h"
#include "ea/ea_internal.h"
#include "tarv/error.h"

namespace {

// A name length is one byte, so a single record fits into an empty batch.
constexpr size_t kRecordBatch = 1024;

void HeaderToBE(const TARVEASHEADER &h, unsigned char *b)
{
    memset(b, 0, TARV_EAS_HEADER_SIZE);
    EasPut32(b, h.magic);
    EasPut32(b + 4, h.version);
    memcpy(b + 8, h.filler, sizeof(h.filler));
    EasPut16(b + 24, h.entryCount);
    EASEntryDescToBE(&h.desc[0], b + 26);
    EASEntryDescToBE(&h.desc[1], b + 38);
    memcpy(b + 50, h.finderInfo, sizeof(h.finderInfo));
    memcpy(b + 82, h.padding, sizeof(h.padding));
    EasPut32(b + 84, h.attrMagic);
    EasPut32(b + 88, h.debugTag);
    EasPut32(b + 92, h.totalSize);
    EasPut32(b + 96, h.dataStart);
    EasPut32(b + 100, h.dataLength);
    memcpy(b + 104, h.reserved, sizeof(h.reserved));
    EasPut16(b + 116, h.flags);
    EasPut16(b + 118, h.attrCount);
}

}  // namespace

int TARVEASWriteHeader(TARVEASTREAM *pStream)
{
    if (pStream == nullptr || pStream->fd < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TARVEASHEADER &h = pStream->header;
    int fi = -1;
    for (int i = 0; i < 2 && fi < 0; ++i)
        if (h.desc[i].id == TARV_EAS_FINDER_ID)
            fi = i;
    if (fi < 0) {
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    // The lines below, and files opened for writing, count on the fork following the Finder entry.
    if (fi == 1)
        std::swap(h.desc[0], h.desc[1]);
    // The Finder entry spans records and values: offset 50, dataStart 200 and dataLength 50 give
    // end 250, length 200 and a fork at 250.
    const uint32_t end = h.dataStart + h.dataLength;
    h.desc[0].length = end - h.desc[0].offset;
    h.desc[1].offset = end;
    h.totalSize = end;

    unsigned char image[TARV_EAS_HEADER_SIZE];
    HeaderToBE(h, image);
    // Leaves the file position right behind the header, where the records continue without another
    // seek.
    if (lseek(pStream->fd, 0, SEEK_SET) != 0 || !tarv::WriteAll(pStream->fd, image, sizeof(image))) {
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    unsigned char batch[kRecordBatch];
    size_t used = 0;
    memset(batch, 0, sizeof(batch));
    for (int i = 0; i < h.attrCount; ++i) {
        const TARVEASENTRY &e = pStream->entries[i];
        const size_t recSize = EasRecordSize(e.nameLen);
        // Records are not split: a batch without room for the next one is written out first.
        if (used + recSize > sizeof(batch)) {
            if (!tarv::WriteAll(pStream->fd, batch, used)) {
                TLIBC_ERR_SET(TLIB_ERR_WRITE);
                return -1;
            }
            // Cleared again so that padding behind a name goes out as zeros, not as bytes of an
            // earlier record.
            memset(batch, 0, sizeof(batch));
            used = 0;
        }
        unsigned char *r = batch + used;
        EasPut32(r, e.offset);
        EasPut32(r + 4, e.length);
        EasPut16(r + 8, e.flags);
        r[10] = e.nameLen;
        if (e.name != nullptr)
            memcpy(r + kEasRecordFixed, e.name, e.nameLen);
        used += recSize;
    }
    if (used > 0 && !tarv::WriteAll(pStream->fd, batch, used)) {
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    return 0;
}
