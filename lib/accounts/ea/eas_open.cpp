/*
 * Turns an open descriptor into a TARVEASTREAM: lock, read the header, check it against the file
 * size, then load the attribute records into entries. The order matters, since each step relies on
 * what the one before has bounded: RangesFit limits attrCount before entries is allocated, and
 * ValuesFit needs the records that ReadRecords has loaded. An empty file becomes a new stream with
 * a default header that exists only in memory. A failure after locking goes through Discard and
 * gives a null pointer; nothing here closes fd.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "ea/ea_internal.h"
#include "tarv/error.h"

namespace {

// The smallest record: a name length of 0 or 1.
constexpr uint64_t kMinRecordSize = 12;

void NewFileHeader(TARVEASHEADER &h)
{
    h.magic = TARV_EAS_MAGIC;
    h.version = TARV_EAS_VERSION;
    memcpy(h.filler, TARV_EAS_FILLER, sizeof(h.filler));
    h.entryCount = 2;
    // A Finder entry of exactly TARV_EAS_FINDER_SIZE marks a file without an attribute block; the
    // empty fork starts where it ends.
    h.desc[0] = {TARV_EAS_FINDER_ID, TARV_EAS_FINDER_OFFSET, TARV_EAS_FINDER_SIZE};
    h.desc[1] = {TARV_EAS_RFORK_ID, TARV_EAS_FINDER_OFFSET + TARV_EAS_FINDER_SIZE, 0};
    h.attrMagic = TARV_EAS_ATTR_MAGIC;
    h.dataStart = TARV_EAS_HEADER_SIZE;
    h.dataLength = 0;
    h.attrCount = 0;
}

// Stream files come from clients ("._" files renamed unchanged), so every range the
// header names must lie inside the file before anything is allocated or read from it.
bool RangesFit(const TARVEASTREAM &s, uint64_t fileSize, int lockMode)
{
    const TARVEASHEADER &h = s.header;
    // The two descriptors may come in either order, so the fork is whichever is not the Finder
    // entry.
    const int fi = h.desc[0].id == TARV_EAS_FINDER_ID ? 0 : 1;
    const TARVEASENTRYDESC &finder = h.desc[fi];
    const TARVEASENTRYDESC &fork = h.desc[1 - fi];
    if (finder.offset != TARV_EAS_FINDER_OFFSET)
        return false;
    // Summed in 64 bits: a length near the 32-bit limit would otherwise wrap to a small end and
    // pass.
    const uint64_t finderEnd = uint64_t{finder.offset} + finder.length;
    if (finderEnd > fileSize || finderEnd + fork.length > fileSize)
        return false;
    // The header writer keeps two descriptors with the fork right behind the Finder entry;
    // any other layout would be corrupted by the first write.
    if (lockMode == TARV_EAS_LOCK_WRITE && (h.entryCount != 2 || fork.offset != finderEnd))
        return false;
    // No attribute block: EASReadHeader has filled in the attribute fields itself, so they need no
    // check.
    if (finder.length == TARV_EAS_FINDER_SIZE)
        return true;
    if (h.dataStart < TARV_EAS_HEADER_SIZE)
        return false;
    // Bounds attrCount by the room for records: 10 attributes need at least 120 bytes between
    // header and dataStart.
    if (uint64_t{h.attrCount} * kMinRecordSize > uint64_t{h.dataStart} - TARV_EAS_HEADER_SIZE)
        return false;
    return uint64_t{h.dataStart} + h.dataLength <= fileSize;
}

// Each value must lie in the value area. With dataStart 200 and dataLength 50, a value at 240 may
// have 10 bytes but not 11.
bool ValuesFit(const TARVEASHEADER &h, const TARVEASENTRY *entries)
{
    const uint64_t end = uint64_t{h.dataStart} + h.dataLength;
    for (int i = 0; i < h.attrCount; ++i) {
        const TARVEASENTRY &e = entries[i];
        if (e.offset < h.dataStart || uint64_t{e.offset} + e.length > end)
            return false;
    }
    return true;
}

int ReadRecords(TARVEASTREAM *s)
{
    uint64_t pos = TARV_EAS_HEADER_SIZE;
    const uint64_t limit = s->header.dataStart;
    for (int i = 0; i < s->header.attrCount; ++i) {
        unsigned char rec[kEasRecordFixed];
        // Checked twice per record: here for the fixed part, and below for the whole record once
        // its name length is known.
        if (pos + kEasRecordFixed > limit || !EasReadAt(s->fd, rec, sizeof(rec), pos)) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return -1;
        }
        TARVEASENTRY &e = s->entries[i];
        e.offset = EasGet32(rec);
        e.length = EasGet32(rec + 4);
        e.flags = EasGet16(rec + 8);
        e.nameLen = rec[10];
        // The extra zero byte ends the name even if the file's bytes do not, so strcmp can be used
        // on it.
        e.name = static_cast<char *>(calloc(e.nameLen + 1u, 1));
        if (e.name == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        const uint64_t recSize = EasRecordSize(e.nameLen);
        if (pos + recSize > limit || !EasReadAt(s->fd, e.name, e.nameLen, pos + kEasRecordFixed)) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return -1;
        }
        pos += recSize;
    }
    return 0;
}

void Discard(TARVEASTREAM *s)
{
    // Walks capacity, not attrCount, which the header may have set before entries was allocated.
    // Slots not yet filled must hold a null name.
    for (int i = 0; s->entries != nullptr && i < s->capacity; ++i)
        free(s->entries[i].name);
    free(s->entries);
    // The lock call still uses s, so it comes before the free.
    if (s->lockState != TARV_EAS_UNLOCKED)
        TARVEASLockSet(s, TARV_EAS_UNLOCKED);
    free(s);
}

}  // namespace

TARVEASTREAM *TARVEASOpen(int fd, int lockMode)
{
    if (fd < 0 || (lockMode != TARV_EAS_LOCK_READ && lockMode != TARV_EAS_LOCK_WRITE)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    auto *s = static_cast<TARVEASTREAM *>(calloc(1, sizeof(TARVEASTREAM)));
    if (s == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    EASStreamInit(s, fd);
    if (TARVEASLockSet(s, lockMode) != 0) {
        // Only the struct is owned at this point, and no lock is held.
        free(s);
        return nullptr;
    }
    struct stat64 st;
    if (fstat64(fd, &st) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        Discard(s);
        return nullptr;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size == 0) {
        NewFileHeader(s->header);
        if (TARVEASAllocEntry(s, 5) != 0) {
            Discard(s);
            return nullptr;
        }
        return s;
    }
    if (EASReadHeader(s) != 0) {
        Discard(s);
        return nullptr;
    }
    if (!RangesFit(*s, size, lockMode)) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        Discard(s);
        return nullptr;
    }
    if (TARVEASAllocEntry(s, s->header.attrCount) != 0 || ReadRecords(s) != 0) {
        Discard(s);
        return nullptr;
    }
    if (!ValuesFit(s->header, s->entries)) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        Discard(s);
        return nullptr;
    }
    return s;
}
