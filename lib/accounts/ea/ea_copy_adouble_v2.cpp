/*
 * Copies a side file or resource stream, either as it stands or rewritten into one fixed layout:
 * header, two descriptors, Finder information, then the fork. The entry point settles the mode
 * and, for FAT targets, the name; it then opens and checks the source, and creates the target only
 * once the source's version is accepted. Convert reads the source's descriptor table and writes
 * the new file through two helpers that turn failures into result codes. The target's stat, taken
 * when it is opened, is what later identifies the file to remove if the conversion fails.
 */
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/fd.h"
#include "common/log.h"
#include "ea_internal.h"
#include "file/walk.h"
#include "tarv/ea.h"

namespace {

constexpr uint32_t kVersion1 = 0x00010000;
constexpr size_t kHeaderSize = 26;
constexpr size_t kDescSize = 12;
// The data starts right after the header and two descriptors, 26 + 2 * 12 = 50, and the fork
// follows 32 Finder bytes, 50 + 32 = 82. These offsets must change together with the sizes above.
constexpr uint32_t kFinderAt = 50;
constexpr uint32_t kForkAt = 82;
constexpr size_t kChunk = 16384;
// The three trailing spaces belong to the text compared: 46 characters, without the terminating
// null.
constexpr char kBlankFork[] = "This resource fork intentionally left blank   ";

// A full volume and an I/O error keep codes of their own; every other errno becomes the general
// read/write code.
int WriteFailure(int err) { return err == ENOSPC ? TARV_EA_AD_ERR_NOSPC : err == EIO ? TARV_EA_AD_ERR_IO : TARV_EA_AD_ERR_RW; }

// Goes on after a short write from the byte where it stopped. On false, errno tells the reason,
// and part of the data may already be written.
bool WriteAt(int fd, const void *buf, size_t len, off_t at)
{
    const auto *p = static_cast<const unsigned char *>(buf);
    size_t done = 0;
    while (done < len) {
        const ssize_t n = pwrite(fd, p + done, len - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the caller; trying again
            // could loop without end.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Copies one region in chunks; a read of 0 bytes ends it. 0 or a result code.
int CopyRegion(int in, uint32_t from, uint32_t length, int out, uint32_t to, const char *src, const char *dst)
{
    std::vector<unsigned char> buf(kChunk);
    uint32_t done = 0;
    while (done < length) {
        // The last chunk is cut to what remains: 40000 bytes go as 16384, 16384 and 7232.
        const size_t want = std::min<size_t>(kChunk, length - done);
        const ssize_t n = pread(in, buf.data(), want, static_cast<off_t>(from) + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, because syslog may change errno before the result code is chosen from
            // it.
            const int err = errno;
            syslog(LOG_ERR, "%s:%d(%s) failed to read %s, cRead=%d, cToRead=%d, reason=%s.\n", __FILE_NAME__,
                   __LINE__, "EACopyAdoubleV2", src, static_cast<int>(n), static_cast<int>(want), strerror(err));
            return err == EIO ? TARV_EA_AD_ERR_IO : TARV_EA_AD_ERR_RW;
        }
        if (n == 0)
            break;
        if (!WriteAt(out, buf.data(), static_cast<size_t>(n), static_cast<off_t>(to) + done)) {
            const int err = errno;
            syslog(LOG_ERR, "%s:%d(%s) failed to write %s, reason=%s.\n", __FILE_NAME__, __LINE__,
                   "EACopyAdoubleV2", dst, strerror(err));
            return WriteFailure(err);
        }
        done += static_cast<uint32_t>(n);
    }
    return 0;
}

bool BadFatName(const char *dstPath, int *result)
{
    const char *slash = strrchr(dstPath, '/');
    const char *name = slash != nullptr ? slash + 1 : dstPath;
    // Skips the two characters of "._". The carriage return is also in the set below, so this test
    // must come first for "._Icon\r" to get its own result code.
    if (strlen(name) >= 2 && strcasecmp(name + 2, "Icon\r") == 0) {
        *result = TARV_EA_AD_ERR_ICON;
        return true;
    }
    // Such a name is refused, not repaired: "._a:b" ends the call before either file is opened.
    if (strpbrk(name, "\\/:*?\"><|\r\n") != nullptr) {
        *result = TARV_EA_AD_ERR_FAT_NAME;
        return true;
    }
    return false;
}

struct Entry {
    uint32_t id, offset, length;
};

// Writes the normalised file into out; 0 or a result code.
int Convert(int in, uint64_t inSize, const unsigned char *header, int out, const char *src, const char *dst)
{
    // The count comes from the file, so the table is sized from it: 13 entries take 156 bytes,
    // from byte 26 to 182.
    const uint16_t count = EasGet16(header + 24);
    std::vector<unsigned char> descs(size_t{count} * kDescSize);
    if (!EasReadAt(in, descs.data(), descs.size(), kHeaderSize)) {
        syslog(LOG_ERR, "%s:%d(%s) failed to read %s, reason=%s.\n", __FILE_NAME__, __LINE__, "EACopyAdoubleV2",
               src, strerror(errno));
        return TARV_EA_AD_ERR_RW;
    }
    std::vector<Entry> kept;
    for (uint16_t i = 0; i < count; ++i) {
        const unsigned char *d = descs.data() + size_t{i} * kDescSize;
        const Entry e{EasGet32(d), EasGet32(d + 4), EasGet32(d + 8)};
        if (e.id == TARV_EAS_FINDER_ID || e.id == TARV_EAS_RFORK_ID)
            kept.push_back(e);
    }
    // The pointers are taken only now that kept is complete, since push_back may move its
    // elements. With two entries of one kind the later one wins and the other pointer stays null,
    // which the check below refuses.
    const Entry *finder = nullptr, *fork = nullptr;
    for (const Entry &e : kept)
        (e.id == TARV_EAS_FINDER_ID ? finder : fork) = &e;
    // Only the two layouts clients write, each with exactly one Finder entry and one fork,
    // both inside the file: the target's descriptors must not claim bytes never written.
    if ((count != 2 && count != 13) || kept.size() != 2 || finder == nullptr || fork == nullptr ||
        uint64_t{finder->offset} + TARV_EAS_FINDER_SIZE > inSize || uint64_t{fork->offset} + fork->length > inSize)
        return TARV_EA_AD_ERR_RW;

    // A fork holding only the placeholder text is written as empty. The text starts 16 bytes into
    // the fork and ends at 16 + 46 = 62, so a fork of 62 bytes or less is not probed; a failed
    // probe keeps the length as it is.
    uint32_t forkLength = fork->length;
    if (forkLength > 62) {
        unsigned char probe[sizeof kBlankFork - 1];
        if (EasReadAt(in, probe, sizeof probe, uint64_t{fork->offset} + 16) &&
            memcmp(probe, kBlankFork, sizeof probe) == 0)
            forkLength = 0;
    }

    // The header is carried over as read except for the version and the entry count, which is 2
    // even if the source had 13.
    unsigned char image[kHeaderSize + 2 * kDescSize];
    memcpy(image, header, kHeaderSize);
    EasPut32(image + 4, TARV_EAS_VERSION);
    EasPut16(image + 24, 2);
    unsigned char *d = image + kHeaderSize;
    // Descriptors keep the source's order, but the data places are fixed: a fork of 286 bytes is
    // described as offset 82, length 286, whether its entry comes first or second.
    for (const Entry &e : kept) {
        const bool isFinder = e.id == TARV_EAS_FINDER_ID;
        EasPut32(d, e.id);
        EasPut32(d + 4, isFinder ? kFinderAt : kForkAt);
        EasPut32(d + 8, isFinder ? TARV_EAS_FINDER_SIZE : forkLength);
        d += kDescSize;
    }
    if (!WriteAt(out, image, sizeof image, 0)) {
        const int err = errno;
        syslog(LOG_ERR, "%s:%d(%s) failed to write to %s, reason=%s.\n", __FILE_NAME__, __LINE__, "EACopyAdoubleV2",
               dst, strerror(err));
        return WriteFailure(err);
    }
    if (const int r = CopyRegion(in, finder->offset, TARV_EAS_FINDER_SIZE, out, kFinderAt, src, dst); r != 0)
        return r;
    return CopyRegion(in, fork->offset, forkLength, out, kForkAt, src, dst);
}

}  // namespace

int EACopyAdoubleV2(const char *szSrcAD, const char *szDstPath, int mode)
{
    if (szSrcAD == nullptr || szDstPath == nullptr)
        return TARV_EA_AD_ERR_ARG;
    int nameResult = 0;
    // Checked ahead of the mode split, so a plain copy to FAT is held to the same name rule as a
    // conversion.
    if ((mode == TARV_EA_AD_CONVERT_FAT || mode == TARV_EA_AD_COPY_FAT) && BadFatName(szDstPath, &nameResult))
        return nameResult;
    if (mode == TARV_EA_AD_COPY || mode == TARV_EA_AD_COPY_FAT)
        return EACopyFile(szSrcAD, szDstPath) == 0 ? 0 : TARV_EA_AD_ERR_ARG;
    if (mode != TARV_EA_AD_CONVERT_FAT && mode != TARV_EA_AD_CONVERT)
        return TARV_EA_AD_ERR_ARG;

    return tarv::OrOutOfMemory(TARV_EA_AD_ERR_RW, [&] {
        // Side files and streams lie in folders anyone may write: each end is reached from
        // its folder, and that folder from the root, without a link.
        std::string srcName;
        tarv::UniqueFd srcDir(tarv::file::OpenParentNoFollow(szSrcAD, &srcName));
        struct stat st{};
        tarv::UniqueFd in;
        if (srcDir)
            in.reset(tarv::file::OpenFileAt(srcDir.get(), srcName.c_str(), O_RDONLY, 0, &st));
        if (!in) {
            // A source that does not exist has nothing to copy and counts as success, as does an
            // empty one below; the target is not created or touched in either case.
            if (errno == ENOENT)
                return 0;
            TARV_LOG(LOG_ERR, "failed to open %s, reason=%s.\n", szSrcAD,
                     errno == EINVAL || errno == EISDIR ? "not a regular file" : strerror(errno));
            return TARV_EA_AD_ERR_OPEN;
        }
        if (st.st_size == 0)
            return 0;
        unsigned char header[kHeaderSize];
        if (!EasReadAt(in.get(), header, sizeof header, 0)) {
            TARV_LOG(LOG_ERR, "failed to read %s, reason=%s.\n", szSrcAD, strerror(errno));
            return TARV_EA_AD_ERR_RW;
        }
        // Both refusals come before the target is opened, so an unsupported source leaves an
        // existing target as it was.
        const uint32_t version = EasGet32(header + 4);
        if (version == kVersion1) {
            TARV_LOG(LOG_ERR, "Apple double v1 doens't support now");
            return TARV_EA_AD_ERR_ARG;
        }
        if (version != TARV_EAS_VERSION)
            return TARV_EA_AD_ERR_ARG;

        std::string dstName;
        tarv::UniqueFd dstDir(tarv::file::OpenParentNoFollow(szDstPath, &dstName));
        tarv::UniqueFd out;
        if (dstDir) {
            // O_NONBLOCK keeps a FIFO at this name from blocking the open, and O_NOFOLLOW makes a
            // link there fail it.
            out.reset(openat(dstDir.get(), dstName.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                             0777));
            // A target of several links is replaced, never written into or made 0777: its
            // other names may be anyone's files.
            struct stat now{};
            if (out && fstat(out.get(), &now) == 0 && S_ISREG(now.st_mode) && now.st_nlink > 1) {
                out.reset();
                bool removed = false;
                // Unless the very file just examined was removed, out stays closed and the call
                // ends as a failed open. O_EXCL likewise fails if something new has taken the name
                // since.
                if (tarv::file::UnlinkSameAt(dstDir.get(), dstName.c_str(), now, &removed) == 0 && removed)
                    out.reset(openat(dstDir.get(), dstName.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0777));
            }
        }
        if (!out) {
            syslog(LOG_ERR, "%s:%d(%s) failed to open %s, reason=%s.\n", __FILE_NAME__, __LINE__, "EACopyAdoubleV2",
                   szDstPath, strerror(errno));
            return TARV_EA_AD_ERR_OPEN;
        }
        // Kept beyond the type check: the cleanup at the end compares the name's current file with
        // this stat.
        struct stat outSt{};
        int result = 0;
        if (fstat(out.get(), &outSt) != 0 || !S_ISREG(outSt.st_mode)) {
            // Not ours to unlink: whatever stands there stays.
            syslog(LOG_ERR, "%s:%d(%s) failed to open %s, reason=%s.\n", __FILE_NAME__, __LINE__, "EACopyAdoubleV2",
                   szDstPath, "not a regular file");
            return TARV_EA_AD_ERR_OPEN;
        }
        result = Convert(in.get(), static_cast<uint64_t>(st.st_size), header, out.get(), szSrcAD, szDstPath);
        // The mode given to openat is cut by the umask and does not apply to a file that already
        // existed, so it is set here.
        if (result == 0 && fchmod(out.get(), 0777) != 0)
            result = errno == EIO ? TARV_EA_AD_ERR_IO : TARV_EA_AD_ERR_CHMOD;
        // A delayed write error may show only at close, so it counts as a failure, but it does not
        // replace an earlier result.
        if (!out.close() && result == 0)
            result = errno == EIO ? TARV_EA_AD_ERR_IO : TARV_EA_AD_ERR_RW;
        // Only the file written here goes: one a user put at its name meanwhile stays.
        if (result < 0)
            (void)tarv::file::UnlinkSameAt(dstDir.get(), dstName.c_str(), outSt);
        return result;
    });
}
