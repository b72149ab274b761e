/*
 * Stores an attribute value by rebuilding the whole value area in memory and writing it back.
 * TARVEASWrite looks the name up and picks WriteNew, which appends a record and a value, or
 * WriteExisting, which moves the attribute to the end and overwrites part of it. Both update the
 * header and entries first and then hand the new values to WriteTail, which moves the fork, writes
 * the header with its records, and then the values. The stream must hold the write lock.
 */
#include <errno.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/fd.h"
#include "common/log.h"
#include "ea/ea_internal.h"
#include "tarv/error.h"

namespace {

constexpr uint64_t kFieldMax = 0xFFFFFFFFu;

// The format's offsets are 32-bit: refuse a write that would carry the end of the
// values or of the fork past them.
bool FitsFields(uint64_t newDataStart, uint64_t newDataLength, uint32_t forkLength)
{
    return newDataStart + newDataLength + forkLength <= kFieldMax;
}

// Expects the new dataStart and dataLength in the header and dataLength bytes in values.
int WriteTail(TARVEASTREAM *s, const unsigned char *values)
{
    TARVEASHEADER &h = s->header;
    uint32_t forkStart = 0, forkLength = 0;
    // Must come before TARVEASWriteHeader, which changes the Finder length that the old fork
    // position is derived from.
    if (EASRForkPositionGet(s, &forkStart, &forkLength) != 0)
        return -1;
    // The fork moves first, because the header, records and values may grow over its old place.
    if (TARVEASMoveRFork(s, h.dataStart + h.dataLength, forkStart, forkLength) != 0)
        return -1;
    if (TARVEASWriteHeader(s) != 0)
        return -1;
    // At data start itself: a foreign file may leave a gap behind its records.
    if (lseek(s->fd, h.dataStart, SEEK_SET) != static_cast<off_t>(h.dataStart) ||
        !tarv::WriteAll(s->fd, values, h.dataLength)) {
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    // Never shortened (bytes a foreign file keeps behind its fork stay), but extended: a gap
    // behind a foreign file's records moves data start along, where empty values and an
    // empty fork write nothing.
    const uint64_t end = uint64_t{h.dataStart} + h.dataLength + forkLength;
    struct stat64 st;
    if (fstat64(s->fd, &st) != 0 ||
        (static_cast<uint64_t>(st.st_size) < end && ftruncate64(s->fd, static_cast<off64_t>(end)) != 0)) {
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    return TARVEASFlush(s);
}

int WriteNew(TARVEASTREAM *s, const char *szName, const void *pValue, uint32_t size, uint32_t position)
{
    TARVEASHEADER &h = s->header;
    if (h.attrCount == 0) {
        // Without attributes the values start right behind the header.
        h.dataStart = TARV_EAS_HEADER_SIZE;
        h.dataLength = 0;
    }
    // Counts the closing zero: "abc" gives 4.
    const uint32_t nameLen = static_cast<uint32_t>(strlen(szName)) + 1;
    const uint32_t r = EasRecordSize(nameLen);
    uint32_t forkStart = 0, forkLength = 0;
    if (EASRForkPositionGet(s, &forkStart, &forkLength) != 0)
        return -1;
    // A value written at a position leaves zeros before it: 4 bytes at position 3 make a 7-byte
    // value.
    const uint64_t newLength = uint64_t{h.dataLength} + position + size;
    if (!FitsFields(uint64_t{h.dataStart} + r, newLength, forkLength)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (h.attrCount >= s->capacity && TARVEASAllocEntry(s, 5) != 0)
        return -1;
    std::vector<unsigned char> buf;
    if (tarv::OrOutOfMemory(-1, [&] {
            // The extra byte keeps data() usable when there are no value bytes at all.
            buf.assign(static_cast<size_t>(newLength) + 1, 0);
            return 0;
        }) != 0)
        return -1;
    // Needs the old dataStart, so the values are read before it moves.
    if (h.attrCount > 0 && !EasReadAt(s->fd, buf.data(), h.dataLength, h.dataStart)) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    // The last step that can fail before the entries change.
    char *name = strdup(szName);
    if (name == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (size > 0)
        memcpy(buf.data() + h.dataLength + position, pValue, size);

    // The new record goes in front of the values, so each one moves by its size: with r = 20, a
    // value at 130 goes to 150.
    for (int i = 0; i < h.attrCount; ++i)
        s->entries[i].offset += r;
    TARVEASENTRY &e = s->entries[h.attrCount];
    // Uses the old dataStart and dataLength, so it must precede their update below.
    e.offset = h.dataStart + h.dataLength + r;
    e.length = position + size;
    e.flags = 0;
    e.nameLen = static_cast<uint8_t>(nameLen);
    e.name = name;
    h.attrCount = static_cast<uint16_t>(h.attrCount + 1);
    h.dataStart += r;
    h.dataLength = static_cast<uint32_t>(newLength);
    return WriteTail(s, buf.data());
}

int WriteExisting(TARVEASTREAM *s, int index, const void *pValue, uint32_t size, uint32_t position)
{
    TARVEASHEADER &h = s->header;
    const uint64_t newEnd = uint64_t{position} + size;
    const uint32_t oldLength = s->entries[index].length;
    // For an old value of 10 bytes, 4 bytes at position 8 end at 12 and grow it by 2; at position
    // 2 they end at 6, and the length stays 10.
    const uint64_t grow = newEnd > oldLength ? newEnd - oldLength : 0;
    uint32_t forkStart = 0, forkLength = 0;
    if (EASRForkPositionGet(s, &forkStart, &forkLength) != 0)
        return -1;
    if (!FitsFields(h.dataStart, uint64_t{h.dataLength} + grow, forkLength)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::vector<unsigned char> buf;
    if (tarv::OrOutOfMemory(-1, [&] {
            buf.assign(static_cast<size_t>(h.dataLength + grow) + 1, 0);
            return 0;
        }) != 0)
        return -1;
    // The attribute becomes the last entry, its old value the last bytes of buf.
    if (TARVEASUpdateEntry(s, index, buf.data(), h.dataLength, 0) != 0)
        return -1;
    TARVEASENTRY &e = s->entries[h.attrCount - 1];
    // As the last entry it can grow without moving another value. TARVEASUpdateEntry has set
    // dataLength to the sum of the values, at most the length tested above.
    if (grow > 0) {
        e.length = static_cast<uint32_t>(newEnd);
        h.dataLength = static_cast<uint32_t>(h.dataLength + grow);
    }
    // Offsets count from the start of the file, while buf starts at dataStart.
    if (size > 0)
        memcpy(buf.data() + (e.offset - h.dataStart) + position, pValue, size);
    return WriteTail(s, buf.data());
}

}  // namespace

int TARVEASWrite(TARVEASTREAM *pStream, const char *szName, const void *pValue, uint32_t size, uint32_t position,
                 int flags)
{
    if (pStream == nullptr || szName == nullptr || pStream->fd < 0 || (pValue == nullptr && size > 0) ||
        strlen(szName) > TARV_EAS_NAME_MAX || size > INT_MAX) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (pStream->lockState != TARV_EAS_LOCK_WRITE) {
        TLIBC_ERR_SET(TLIB_ERR_PERMISSION);
        return -1;
    }
    const int index = TARVEASSearch(pStream, szName);
    int ret;
    if (index < 0) {
        // The search returns -1 for a missing name and for a failure; only the error code tells
        // them apart.
        if (TLIBCErrGet() != TLIB_ERR_NOT_FOUND)
            return -1;
        if (flags & TARV_EAS_MUST_EXIST) {
            errno = ENOENT;
            return -1;
        }
        ret = WriteNew(pStream, szName, pValue, size, position);
    } else {
        // Without TARV_EAS_REPLACE the stored value stays as it is; an empty write then returns 0,
        // a longer one -1.
        if (!(flags & TARV_EAS_REPLACE)) {
            errno = EEXIST;
            return size == 0 ? 0 : -1;
        }
        ret = WriteExisting(pStream, index, pValue, size, position);
    }
    return ret == 0 ? static_cast<int>(size) : -1;
}
