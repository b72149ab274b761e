/*
 * Reads the file header into the stream in two steps: the part each file must have, then the
 * attribute header, unless the Finder entry has its plain size. Offsets, lengths and counts are
 * stored as found; TARVEASOpen checks them before use.
 */
#include <cstring>

#include "ea/ea_internal.h"
#include "tarv/error.h"

int EASReadHeader(TARVEASTREAM *pStream)
{
    if (pStream == nullptr || pStream->fd < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TARVEASHEADER &h = pStream->header;
    unsigned char buf[TARV_EAS_HEADER_SIZE];
    if (!EasReadAt(pStream->fd, buf, kEasAdoubleSize, 0)) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    h.magic = EasGet32(buf);
    h.version = EasGet32(buf + 4);
    memcpy(h.filler, buf + 8, sizeof(h.filler));
    h.entryCount = EasGet16(buf + 24);
    EASEntryDescFromBE(&h.desc[0], buf + 26);
    EASEntryDescFromBE(&h.desc[1], buf + 38);
    memcpy(h.finderInfo, buf + 50, sizeof(h.finderInfo));
    // Looks at the descriptors, so they must be decoded first.
    const int fi = TARVEASGetFinderInfoIndex(pStream);
    if (fi < 0)
        return -1;
    if (h.desc[fi].length == TARV_EAS_FINDER_SIZE) {
        // A resource file: no attribute block yet.
        h.attrMagic = TARV_EAS_ATTR_MAGIC;
        h.dataStart = TARV_EAS_HEADER_SIZE;
        h.dataLength = 0;
        h.attrCount = 0;
        return 0;
    }
    // Placed behind the first part in buf, so the offsets below still count from the start of the
    // file.
    if (!EasReadAt(pStream->fd, buf + kEasAdoubleSize, kEasAttrHeaderSize, kEasAdoubleSize)) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    memcpy(h.padding, buf + 82, sizeof(h.padding));
    h.attrMagic = EasGet32(buf + 84);
    h.debugTag = EasGet32(buf + 88);
    h.totalSize = EasGet32(buf + 92);
    h.dataStart = EasGet32(buf + 96);
    h.dataLength = EasGet32(buf + 100);
    memcpy(h.reserved, buf + 104, sizeof(h.reserved));
    h.flags = EasGet16(buf + 116);
    h.attrCount = EasGet16(buf + 118);
    return 0;
}
