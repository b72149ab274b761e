/*
 * Moves fixed-width text fields and 4-byte integers through a file descriptor at its current
 * position, and holds the field order of each block version. The field functions rely on two loops
 * that carry on after partial transfers, so for them a count other than the full width is a
 * failure. Nothing here seeks back, so a failed call may leave the descriptor inside a field. The
 * last two functions turn a redundancy setting into a disk count and then into array states.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>

#include "common/log.h"
#include "space/space_internal.h"

namespace tarv::space {

namespace {

// Reads or writes all of a buffer; a short count is what came before the end or the error.
ssize_t ReadFull(int fd, void *buf, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, static_cast<char *>(buf) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and a negative count an error, but bytes already gathered
        // take precedence: with size 4, three bytes and then the end give 3, while an immediate
        // error gives -1.
        if (n <= 0)
            return done > 0 ? static_cast<ssize_t>(done) : n;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

ssize_t WriteFull(int fd, const void *buf, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, static_cast<const char *>(buf) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return done > 0 ? static_cast<ssize_t>(done) : n;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

int SpaceIntReadString(int fd, char *buf, int width)
{
    if (fd < 0 || buf == nullptr || width <= 0) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The buffer must have room for width bytes; no NUL is added, so the text ends only where the
    // stored field has one.
    ssize_t n = ReadFull(fd, buf, static_cast<size_t>(width));
    if (n != width) {
        TARV_LOG(LOG_ERR, "Failed to tarv-block string: ret = %d(total should be %d), errno=%m", static_cast<int>(n),
                 width);
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    return 0;
}

int SpaceIntWriteString(int fd, const char *text, int width)
{
    // The field keeps its NUL: a text that fills it would be read with whatever follows.
    if (fd < 0 || text == nullptr || width <= 0 || strnlen(text, static_cast<size_t>(width)) >= static_cast<size_t>(width)) {
        TARV_LOG(LOG_ERR, "bad paramters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The text, then NUL bytes to the field's end.
    std::string field(static_cast<size_t>(width), '\0');
    // The check above found a NUL within width bytes, so strlen stays inside the text and at least
    // one zero byte remains: width 8 takes up to 7 characters.
    memcpy(field.data(), text, strlen(text));
    ssize_t n = WriteFull(fd, field.data(), field.size());
    if (n != width) {
        TARV_LOG(LOG_ERR, "Failed to write string: ret = %d(total should be %d), errno=%m", static_cast<int>(n), width);
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    return 0;
}

namespace {

int ReadIntBytes(int fd, uint32_t *value, bool eitherOrder)
{
    if (fd < 0 || value == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    unsigned char b[4];
    ssize_t n = ReadFull(fd, b, sizeof(b));
    if (n != static_cast<ssize_t>(sizeof(b))) {
        *value = 0;
        TARV_LOG(LOG_ERR, "Failed to tarv-block int: ret = %d(total should be %d), errno=%m", static_cast<int>(n),
                 static_cast<int>(sizeof(b)));
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    // Big-endian numbers below 16777216 start with a 0 byte, which is what tells the orders apart:
    // 00 00 00 05 gives 5, and so does 05 00 00 00 when either order is allowed.
    if (eitherOrder && b[0] != 0)
        *value = (uint32_t{b[3]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[1]} << 8) | uint32_t{b[0]};
    else
        *value = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
    return 0;
}

}  // namespace

int SpaceIntReadInt(int fd, uint32_t *value)
{
    return ReadIntBytes(fd, value, false);
}

int SpaceIntReadIntEitherOrder(int fd, uint32_t *value)
{
    return ReadIntBytes(fd, value, true);
}

int SpaceIntWriteInt(int fd, uint32_t value)
{
    if (fd < 0) {
        TARV_LOG(LOG_ERR, "bad paramters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Shifts pick the bytes, so the order on the disk does not depend on the processor: 0x01020304
    // goes out as 01, 02, 03, 04.
    const unsigned char b[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    ssize_t n = WriteFull(fd, b, sizeof(b));
    if (n != static_cast<ssize_t>(sizeof(b))) {
        TARV_LOG(LOG_ERR, "Failed to write string: ret = %d(total should be %d), errno=%m", static_cast<int>(n),
                 static_cast<int>(sizeof(b)));
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    return 0;
}

// The tables are static, so the returned pointer outlives the call. An entry's place in its table
// is its place on the disk: moving one within an existing version would misread blocks already
// stored.
BlockLayout BlockLayoutOf(uint32_t version)
{
    using F = BlockField;
    static constexpr F v1[] = {F::kSpaceType, F::kSpacePath, F::kHasLVM, F::kVGPath, F::kVGUUID, F::kDesignedPV};
    static constexpr F v2[] = {F::kSpaceType, F::kSpacePath, F::kHasLVM,     F::kVGPath,
                               F::kVGUUID,    F::kDesignedPV, F::kRaids};
    static constexpr F v3[] = {F::kSpaceType, F::kSpacePath, F::kCross,      F::kHasLVM,
                               F::kVGPath,    F::kVGUUID,    F::kDesignedPV, F::kRaids};
    static constexpr F v4[] = {F::kSpaceType, F::kSpacePath, F::kReuseId, F::kDesc,       F::kCross,
                               F::kHasLVM,    F::kVGPath,    F::kVGUUID,  F::kDesignedPV, F::kRaids};
    static constexpr F v5[] = {F::kSpaceType, F::kSpacePath, F::kReuseId, F::kDesc,   F::kCross,      F::kCacheMode,
                               F::kCacheUUID, F::kHasLVM,    F::kVGPath,  F::kVGUUID, F::kDesignedPV, F::kRaids};
    switch (version) {
    case 1: return {v1, std::size(v1)};
    case 2: return {v2, std::size(v2)};
    case 3: return {v3, std::size(v3)};
    case 5: return {v5, std::size(v5)};
    default: return {v4, std::size(v4)};
    }
}

}  // namespace tarv::space

namespace tarv::space {

int SpaceIntRedundantDiskCountGet(int redundantDiskCount)
{
    switch (redundantDiskCount) {
    case 1:
        return 2;
    case 2:
        return 4;
    default:
        TARV_LOG(LOG_ERR, "redundant disk count (%d) should be 1 or 2", redundantDiskCount);
        return -1;
    }
}

}  // namespace tarv::space

namespace tarv::space {

int SpaceIntRaidWaitMaskGet(int redundantDiskCount)
{
    // An unsupported count is logged by this lookup and arrives as -1, so the default case need
    // not log it again.
    switch (SpaceIntRedundantDiskCountGet(redundantDiskCount)) {
    case 2:
        return RAID_STATUS_NORMAL;
    case 4:
        return RAID_STATUS_NORMAL | RAID_STATUS_DEGRADED;
    default:
        return -1;
    }
}

}  // namespace tarv::space
