// The resource-fork mover: the stream's entry and the chunked copy behind it.
#include <errno.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "tarv/ea.h"
#include "tarv/error.h"

namespace {

constexpr uint32_t kChunk = 16384;

// Turns an errno into the mover's result: -13 for EIO, -9 for a full disk while writing, -5 for
// the rest.
int FailCode(int err, bool write)
{
    if (err == EIO)
        return -13;
    if (write && err == ENOSPC)
        return -9;
    return -5;
}

}  // namespace

// Copies within one file in blocks of up to kChunk bytes. For 40000 bytes towards the end the
// blocks start at 23616, 7232 and 0, the last one 7232 long; the other way they start at 0, 16384
// and 32768.
int EASMoveRFork(int fd, uint32_t length, uint32_t newStart, uint32_t oldStart, int towardsEnd)
{
    std::vector<unsigned char> buf(kChunk);
    uint64_t done = 0;
    while (done < length) {
        const uint64_t remaining = length - done;
        const uint32_t want = remaining < kChunk ? static_cast<uint32_t>(remaining) : kChunk;
        // From the end for a move towards the end, so that overlapping ranges copy intact.
        const uint64_t at = towardsEnd ? remaining - want : done;
        ssize_t got;
        do
            got = pread(fd, buf.data(), want, static_cast<off_t>(oldStart + at));
        while (got < 0 && errno == EINTR);
        // Nothing left to read ends the copy as a success, with what was moved so far.
        if (got == 0)
            return 0;
        // A short read is harmless going forward, as the next pass goes on from where it stopped.
        // Going backward it would leave the top of the block uncopied, so it fails as EIO.
        if (got < 0 || (towardsEnd && static_cast<uint32_t>(got) != want)) {
            const int err = got < 0 ? errno : EIO;
            syslog(LOG_ERR, "%s:%d(%s) failed to read, cRead=%d, cToRead=%d, reason=%s.\n", __FILE_NAME__,
                   __LINE__, "EASMoveRFork", static_cast<int>(got), static_cast<int>(want), strerror(err));
            return FailCode(err, false);
        }
        const ssize_t put = pwrite(fd, buf.data(), static_cast<size_t>(got), static_cast<off_t>(newStart + at));
        if (put != got) {
            // A short write sets no errno, so it is taken for a full disk.
            const int err = put < 0 ? errno : ENOSPC;
            syslog(LOG_ERR, "%s:%d(%s) failed to write, reason=%s.\n", __FILE_NAME__, __LINE__, "EASMoveRFork",
                   strerror(err));
            return FailCode(err, true);
        }
        done += static_cast<uint64_t>(got);
    }
    return 0;
}

// Picks the copy direction and makes room before any byte moves. Equal starts or a zero length
// succeed without touching the file.
int TARVEASMoveRFork(TARVEASTREAM *pStream, uint32_t newStart, uint32_t oldStart, uint32_t length)
{
    if (pStream == nullptr || pStream->fd < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (length == 0 || newStart == oldStart)
        return 0;
    const bool towardsEnd = newStart > oldStart;
    // Only a move towards the end can reach past the source range, so only then may the file need
    // to grow.
    if (towardsEnd) {
        // Summed in 64 bits: 0xFFFFFF00 plus 0x200 would wrap to 0x100 in 32.
        const uint64_t end = uint64_t{newStart} + length;
        struct stat64 st;
        if (fstat64(pStream->fd, &st) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_WRITE);
            return -1;
        }
        // Extended only: bytes a foreign file keeps behind its fork stay.
        if (static_cast<uint64_t>(st.st_size) < end && ftruncate64(pStream->fd, static_cast<off64_t>(end)) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_WRITE);
            return -1;
        }
    }
    if (EASMoveRFork(pStream->fd, length, newStart, oldStart, towardsEnd ? 1 : 0) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    return 0;
}
