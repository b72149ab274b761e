/*
 * Carries a file's extended attributes from source to target in the form each file system keeps
 * them: stream files on ext3 and CIFS, native attributes on HFS+, a "._" side file on FAT and
 * NTFS. EACopyByFSType at the end first upgrades an ext3 source's streams, then picks one helper
 * by the pair of types. The helpers writing native attributes share NativeTarget, which holds one
 * descriptor for the whole copy. Failures on single attributes are counted and the rest still
 * copied, so a failed call may leave a partly filled target. A move removes source streams here
 * only on some routes; on others that is left to TARVEACopy.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/fd.h"
#include "common/guard.h"
#include "common/log.h"
#include "ea_internal.h"
#include "file/walk.h"
#include "tarv/ea.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/fs.h"
#include "tarv/list.h"

namespace {

constexpr char kEaStream[] = "TarvEAStream";
constexpr char kResource[] = "TarvResource";

bool IsSideFileFs(int fs) { return fs == FS_TYPE_VFAT || fs == FS_TYPE_NTFS; }

void LogFailedCopy(const char *src, const char *dst)
{
    TARV_LOG(LOG_ERR, "[0x%04X %s:%d]Failed to cp [%s]->[%s]. %m", TLIBC_ERR_ARGS, src, dst);
}

// A stream that is already gone is no failure. Other unlink errors reach the caller only through
// the error record, so the copy's own result is not changed by them.
void UnlinkStream(const char *path, const char *stream)
{
    char streamPath[4096];
    if (EAPath(1, path, stream, streamPath, sizeof streamPath) == 0 && tarv::file::UnlinkNoFollow(streamPath) != 0 &&
        errno != ENOENT)
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
}

// The target whose native attributes a copy sets, opened when the first one is set and
// held for the rest: every attribute goes to the one file opened, never through a link
// swapped in at its name.
class NativeTarget {
public:
    // Keeps the pointer, not a copy, so the path must outlive this object.
    explicit NativeTarget(const char *path) : path_(path) {}
    int Set(const char *name, const void *value, int size)
    {
        // The open is tried once. If it fails, each later call fails with the errno saved from
        // that attempt instead of trying the path again.
        if (!fd_ && !tried_) {
            tried_ = true;
            fd_ = EAOpenTarget(path_);
            openErr_ = errno;
        }
        if (!fd_) {
            errno = openErr_;
            return -1;
        }
        return EAXattrSetFd(fd_.get(), path_, name, value, size, 0);
    }

private:
    const char *path_;
    tarv::UniqueFd fd_;
    bool tried_ = false;
    int openErr_ = 0;
};

// The attributes of the source's TarvEAStream as native attributes of dst: the number of
// failures, or -1 when the stream exists but cannot be opened. Names of the system's own
// namespaces are left out: a stream is the user's, an access list in it is no one's grant.
int StreamToNative(const char *src, NativeTarget &dst)
{
    tarv::UniqueFd fd(TARVEAOpen(1, src, kEaStream, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // No stream means no attributes to carry, which is success; the target has not been opened
        // at this point.
        if (errno == ENOENT)
            return 0;
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    // Declared after fd so that it is destroyed first, while the descriptor it was opened on is
    // still open.
    tarv::EaStreamOwner stream(TARVEASOpen(fd.get(), TARV_EAS_LOCK_READ));
    if (stream == nullptr)
        return -1;
    int failed = 0;
    std::vector<unsigned char> value(1024);
    for (int i = 0; i < stream->header.attrCount; ++i) {
        const TARVEASENTRY &e = stream->entries[i];
        if (EAIsSystemAttribute(e.name))
            continue;
        try {
            // The buffer only grows and is reused by later entries. A length too large to allocate
            // costs this one attribute, because the exception is caught here and not by the
            // caller.
            if (value.size() < e.length)
                value.resize(e.length);
        } catch (const std::bad_alloc &) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            ++failed;
            continue;
        }
        // An empty value needs no read, yet the attribute is still set with size 0.
        if (e.length > 0 && !EasReadAt(fd.get(), value.data(), e.length, e.offset)) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            ++failed;
            continue;
        }
        if (dst.Set(e.name, value.data(), static_cast<int>(e.length)) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_WRITE);
            ++failed;
        }
    }
    return failed;
}

// The Finder information and the fork of the source's TarvResource as native attributes
// of dst. True only when both were set (nothing to set counts as done); failures set the
// error record only.
bool ResourceToNative(const char *src, NativeTarget &dst, bool *present)
{
    *present = false;
    tarv::UniqueFd fd(TARVEAOpen(1, src, kResource, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT)
            return true;
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return false;
    }
    *present = true;
    struct stat st{};
    unsigned char header[26];
    if (fstat(fd.get(), &st) != 0 || !EasReadAt(fd.get(), header, sizeof header, 0)) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // The sum is done in 64 bits and sets the least size: two entries need 26 + 2 * 12 = 50 bytes.
    const uint16_t count = EasGet16(header + 24);
    // Every resource file this system writes has two entries; any count from two up is
    // read, and every entry must lie inside the file.
    if (EasGet32(header + 4) != TARV_EAS_VERSION || count < 2 || 26 + uint64_t{count} * 12 > size) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return false;
    }
    std::vector<unsigned char> descs(size_t{count} * 12);
    if (!EasReadAt(fd.get(), descs.data(), descs.size(), 26)) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return false;
    }
    // Offset 0 stands for "not found", as the header lies there and no entry's data can. If an id
    // occurs twice, the last one counts.
    uint32_t forkOff = 0, forkLen = 0, finderOff = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const unsigned char *d = descs.data() + size_t{i} * 12;
        const uint32_t id = EasGet32(d), off = EasGet32(d + 4), len = EasGet32(d + 8);
        // Widened before adding: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits
        // and pass.
        if (uint64_t{off} + len > size) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return false;
        }
        if (id == TARV_EAS_RFORK_ID)
            forkOff = off, forkLen = len;
        else if (id == TARV_EAS_FINDER_ID)
            finderOff = off;
    }
    // Both entries must exist, even when the fork is empty.
    if (forkOff == 0 || finderOff == 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return false;
    }
    // An empty fork sets no attribute, but the Finder information below is still carried.
    if (forkLen > 0) {
        std::vector<unsigned char> fork(forkLen);
        if (!EasReadAt(fd.get(), fork.data(), forkLen, forkOff)) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return false;
        }
        if (dst.Set(TARV_EA_RESOURCE_FORK, fork.data(), static_cast<int>(forkLen)) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_WRITE);
            return false;
        }
    }
    unsigned char finder[TARV_EAS_FINDER_SIZE];
    // The read takes the full Finder size whatever length the entry gave, so it needs a bound of
    // its own. With 32 bytes to read, an entry at 90 of length 10 fits a 100-byte file above but
    // fails here, as 90 + 32 = 122.
    if (uint64_t{finderOff} + sizeof finder > size || !EasReadAt(fd.get(), finder, sizeof finder, finderOff)) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return false;
    }
    if (dst.Set(TARV_EA_FINDER_INFO, finder, sizeof finder) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return false;
    }
    return true;
}

// The result reflects the TarvEAStream alone; trouble with the TarvResource shows in the error
// record and, on a move, in the source stream staying. Each stream is removed on its own success,
// so one may go while the other stays.
int StreamsToNative(const char *src, const char *dst, int move)
{
    NativeTarget target(dst);
    const int failed = StreamToNative(src, target);
    if (move && failed == 0)
        UnlinkStream(src, kEaStream);
    bool present = false;
    // The TarvResource goes only once what it held is on the target.
    if (ResourceToNative(src, target, &present) && move && present)
        UnlinkStream(src, kResource);
    if (failed != 0) {
        LogFailedCopy(src, dst);
        return -1;
    }
    sync();
    return 0;
}

// A side file to write, its folder reached without a link on the way and the file never
// through one: a file of several links is replaced, never written into.
tarv::UniqueFd OpenSideFileForWriting(const char *side)
{
    std::string name;
    tarv::UniqueFd dir(tarv::file::OpenParentNoFollow(side, &name));
    if (!dir)
        return {};
    // Opened without O_TRUNC on purpose of content: TARVEACopy has already converted the Finder
    // information and the fork into this same side file, and truncating it would lose them.
    tarv::UniqueFd fd(openat(dir.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0777));
    struct stat st{};
    if (!fd || fstat(fd.get(), &st) != 0)
        return {};
    if (!S_ISREG(st.st_mode)) {
        // fstat succeeded, so errno has to be supplied for callers that log it.
        errno = EINVAL;
        return {};
    }
    if (st.st_nlink == 1)
        return fd;
    fd.reset();
    bool removed = false;
    // If another file has taken the name since, it is left alone and the open fails.
    if (tarv::file::UnlinkSameAt(dir.get(), name.c_str(), st, &removed) != 0 || !removed)
        return {};
    return tarv::UniqueFd(
        openat(dir.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0777));
}

// The side file of dst, with the FAT name rule for its last component.
int SideFilePath(const char *dst, char *out, int cbOut)
{
    char ad[4096];
    if (TARVEAADPath(dst, ad, sizeof ad) != 0)
        return -1;
    // A relative path is passed on without the FAT replacement. snprintf returns the full length,
    // so with a 4096-byte buffer 4095 characters fit and 4096 are refused as cut. TargetSideFile
    // in ea_copy.cpp follows the same rule and must keep doing so, or the two would write
    // different side files.
    if (ad[0] != '/')
        return snprintf(out, static_cast<size_t>(cbOut), "%s", ad) < cbOut ? 0 : -1;
    return TARVCopyStrReplaceFatReservedChar(ad, out, cbOut);
}

int StreamsToSideFile(const char *src, const char *dst)
{
    tarv::UniqueFd in(TARVEAOpen(1, src, kEaStream, O_RDONLY | O_CLOEXEC));
    if (!in)
        return 0;
    // Counted before the target is opened, so a source without entries creates no side file. Zero
    // returns as success, a negative count as failure.
    const int count = TARVEASEntryCountGet(in.get());
    if (count <= 0)
        return count;
    char side[4096];
    if (SideFilePath(dst, side, sizeof side) != 0) {
        if (errno != ENOENT)
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    tarv::UniqueFd out(OpenSideFileForWriting(side));
    if (!out || TARVEASWriteToFd(in.get(), out.get()) != 0) {
        if (!out)
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
        LogFailedCopy(src, dst);
        return -1;
    }
    return 0;
}

int NativeToNative(const char *src, const char *dst)
{
    // ENOENT is tested right after the open, before the list allocation below can change errno.
    tarv::UniqueFd source(EAOpenSource(src));
    if (!source && errno == ENOENT)
        return 0;  // no source, no attributes
    tarv::ListOwner names(TLIBCSzListAlloc(1024));
    if (!source || names.p == nullptr || EAXattrEnumFd(source.get(), names.addr()) != 0) {
        if (!source)
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
        LogFailedCopy(src, dst);
        return -1;
    }
    int failed = 0;
    std::vector<unsigned char> value(1024);
    NativeTarget target(dst);
    for (int i = 0; i < names.p->nItem; ++i) {
        const char *name = TLIBCSzListGet(names.p, i);
        if (EAIsSystemAttribute(name))
            continue;  // the source's access list and labels are not the target's
        // The value's length is n, not value.size(): the buffer is shared by all names and may be
        // larger than this value.
        const int n = EAXattrRead(source.get(), src, name, value);
        if (n < 0) {
            ++failed;
            continue;
        }
        if (target.Set(name, value.data(), n) != 0) {
            TARV_LOG(LOG_ERR, "[0x%04X %s:%d]Fail to set EA(%s, %s). %m", TLIBC_ERR_ARGS, dst, name);
            ++failed;
        }
    }
    if (failed != 0) {
        LogFailedCopy(src, dst);
        return -1;
    }
    sync();
    return 0;
}

// Carries the side file's attribute entries into TarvEAStream. Its Finder information and fork go
// to TarvResource, which TARVEACopy writes before it calls here.
int SideFileToStreams(const char *src, const char *dst)
{
    char side[4096];
    if (TARVEAADPath(src, side, sizeof side) != 0) {
        if (errno == ENOENT)
            return 0;
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    std::string sideName;
    tarv::UniqueFd sideDir(tarv::file::OpenParentNoFollow(side, &sideName));
    struct stat sideSt{};
    // O_NONBLOCK keeps a FIFO at the side file's name from blocking the open. A side file that
    // does not open is treated as no attributes.
    tarv::UniqueFd in(sideDir ? tarv::file::OpenFileAt(sideDir.get(), sideName.c_str(), O_RDONLY | O_NONBLOCK, 0, &sideSt)
                              : -1);
    if (!in)
        return 0;
    const int count = TARVEASEntryCountGet(in.get());
    if (count <= 0)
        return count;
    // Created only once there are entries to write, so a side file with none leaves no empty
    // stream on the target.
    tarv::UniqueFd out(TARVEAOpen(1, dst, kEaStream, O_RDWR | O_CREAT | O_CLOEXEC));
    if (!out) {
        if (errno != ENOENT)
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    if (TARVEASWriteToFd(in.get(), out.get()) != 0) {
        LogFailedCopy(src, dst);
        return -1;
    }
    return 0;
}

}  // namespace

int EACopyByFSType(const char *szSrcPath, const char *szDstPath, int blMove, int srcFs, int dstFs)
{
    if (szSrcPath == nullptr || szDstPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        // Older stream forms are brought up to date first, since the branches below open the
        // current ones. A failed upgrade is logged and the copy still goes on.
        if (srcFs == FS_TYPE_EXT3) {
            if (TARVEAUpgrade(szSrcPath, kResource) == -1)
                TARV_LOG(LOG_ERR, "Fail to upgrde TarvResource of %s.[0x%04X %s:%d]", szSrcPath, TLIBC_ERR_ARGS);
            if (TARVEAUpgrade(szSrcPath, kEaStream) == -1)
                TARV_LOG(LOG_ERR, "Fail to upgrde eastream of %s.[0x%04X %s:%d]", szSrcPath, TLIBC_ERR_ARGS);
        }
        // CIFS on either side takes this route whatever the other type is, so it must be tested
        // before the narrower pairs below.
        if ((srcFs == FS_TYPE_EXT3 && dstFs == FS_TYPE_EXT3) || srcFs == FS_TYPE_CIFS || dstFs == FS_TYPE_CIFS) {
            int result = 0;
            if (EACopyStreamFile(szSrcPath, szDstPath, kResource, blMove) != 0) {
                LogFailedCopy(szSrcPath, szDstPath);
                result = -2;
            }
            // Tried even if the resource failed. When both fail, -1 replaces the -2 set above; -2
            // therefore means that only the resource failed.
            if (EACopyStreamFile(szSrcPath, szDstPath, kEaStream, blMove) != 0) {
                LogFailedCopy(szSrcPath, szDstPath);
                result = -1;
            }
            return result;
        }
        if (srcFs == FS_TYPE_EXT3 && dstFs == FS_TYPE_HFSPLUS)
            return StreamsToNative(szSrcPath, szDstPath, blMove);
        // blMove is not passed on: TARVEACopy unlinks the source stream itself, and only after
        // this returns 0.
        if (srcFs == FS_TYPE_EXT3 && IsSideFileFs(dstFs))
            return StreamsToSideFile(szSrcPath, szDstPath);
        if (srcFs == FS_TYPE_HFSPLUS && dstFs == FS_TYPE_HFSPLUS)
            return NativeToNative(szSrcPath, szDstPath);
        if (srcFs == FS_TYPE_HFSPLUS && dstFs == FS_TYPE_EXT3) {
            if (EACopyXattrToStream(szSrcPath, szDstPath) < 0) {
                LogFailedCopy(szSrcPath, szDstPath);
                return -1;
            }
            return 0;
        }
        if (IsSideFileFs(srcFs) && dstFs == FS_TYPE_EXT3)
            return SideFileToStreams(szSrcPath, szDstPath);
        // Pairs without a route count as done. FAT or NTFS to FAT or NTFS is one: TARVEACopy has
        // already copied the whole side file.
        return 0;
    });
}
