#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "common/fd.h"
#include "tarv/checksum.h"

namespace {

// Files that have no content to sample carry fixed values in their manifest line.
struct Fixed {
    int offset, sum;
};
constexpr Fixed kBlockDevice{117, 2552};
constexpr Fixed kCharDevice{130, 1814};
constexpr Fixed kFifo{51, 1824};
constexpr Fixed kEmptyFile{0, 2767};
constexpr int kSampleBytes = 4;

int StoreFixed(const Fixed &f, int *offset, int *sum, int *length)
{
    *offset = f.offset;
    *sum = f.sum;
    *length = 0;
    return 0;
}

}  // namespace

int TARVCksumFileSampleGet(const char *path, int *offset, int *sum, int *length)
{
    struct stat st;
    if (path == nullptr || offset == nullptr || sum == nullptr || length == nullptr || lstat(path, &st) != 0)
        return TARV_CKSUM_ERR_STAT;
    if (S_ISBLK(st.st_mode))
        return StoreFixed(kBlockDevice, offset, sum, length);
    if (S_ISCHR(st.st_mode))
        return StoreFixed(kCharDevice, offset, sum, length);
    if (S_ISFIFO(st.st_mode))
        return StoreFixed(kFifo, offset, sum, length);
    if (S_ISREG(st.st_mode) && st.st_size == 0)
        return StoreFixed(kEmptyFile, offset, sum, length);

    // 64-bit: a file of 4 GiB is not empty, and one over 2 GiB is sampled where it is.
    const int64_t n = st.st_size;
    int64_t o = *offset;
    if (o < 0 && !S_ISLNK(st.st_mode)) {
        if (n <= 0)  // no offset below 0 exists
            return TARV_CKSUM_ERR_MISMATCH;
        o = static_cast<int64_t>(rand()) % n;
    } else {
        o -= n;
    }
    if (o < 0)
        return TARV_CKSUM_ERR_OFFSET;
    // The manifest's fields are 32-bit numbers: a length they cannot hold never matches.
    if (n > INT32_MAX)
        return TARV_CKSUM_ERR_MISMATCH;
    if (S_ISLNK(st.st_mode)) {
        *offset = static_cast<int>(o);
        *sum = static_cast<int>(o);
        *length = static_cast<int>(n);
        return 0;
    }

    if (o + kSampleBytes > n)
        o = o >= kSampleBytes ? o - kSampleBytes : (n >= kSampleBytes ? n - kSampleBytes : 0);
    tarv::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd)
        return TARV_CKSUM_ERR_OPEN;
    if (lseek(fd.get(), o, SEEK_SET) != o)
        return TARV_CKSUM_ERR_SEEK;
    unsigned char bytes[kSampleBytes] = {0};
    const int want = n < kSampleBytes ? static_cast<int>(n) : kSampleBytes;
    if (read(fd.get(), bytes, static_cast<size_t>(want)) != want)
        return TARV_CKSUM_ERR_READ;
    int total = 0;
    for (int i = 0; i < want; ++i)
        total += bytes[i];
    *offset = static_cast<int>(o);
    *sum = total;
    *length = static_cast<int>(n);
    return 0;
}
