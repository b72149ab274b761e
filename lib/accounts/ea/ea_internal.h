// Inner steps of the stream file: the big-endian fields and the header reader.
#ifndef TARV_LIB_EA_EA_INTERNAL_H
#define TARV_LIB_EA_EA_INTERNAL_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/fd.h"
#include "common/guard.h"
#include "tarv/ea.h"

// Byte size of the AppleDouble part read first (up to the end of the Finder bytes) and of
// the attribute header behind it (padding, "ATTR" block).
constexpr uint32_t kEasAdoubleSize = 82;
constexpr uint32_t kEasAttrHeaderSize = 38;
// Fixed part of an attribute record: offset, length, flags and name length.
constexpr uint32_t kEasRecordFixed = 11;

inline uint32_t EasGet32(const unsigned char *p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint16_t EasGet16(const unsigned char *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline void EasPut32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}
inline void EasPut16(unsigned char *p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

// Size of the record of a name whose length (with its NUL) is nameLen.
inline uint32_t EasRecordSize(uint32_t nameLen) { return (nameLen + 14) & ~3u; }

// Sets the first header word 0, the descriptor and the unlocked state.
void EASStreamInit(TARVEASTREAM *pStream, int fd);
// Reads the header from offset 0 (82 bytes, and the 38 of the attribute block unless the
// Finder entry is exactly 32 bytes) into the stream.
int EASReadHeader(TARVEASTREAM *pStream);
// One 12-byte entry descriptor from and to its big-endian form.
void EASEntryDescFromBE(TARVEASENTRYDESC *pDesc, const unsigned char *pBE);
void EASEntryDescToBE(const TARVEASENTRYDESC *pDesc, unsigned char *pBE);

// Reads exactly len bytes at offset; false on an error or a short read.
bool EasReadAt(int fd, void *buf, size_t len, uint64_t offset);

// Makes the process's effective user root for the object's lifetime when it is not, and
// puts the previous one back, whatever happened meanwhile. errno is kept across the
// restore. ok() is false when the switch failed (errno set).
class EaRootSwitch {
public:
    EaRootSwitch();
    ~EaRootSwitch();
    EaRootSwitch(const EaRootSwitch &) = delete;
    EaRootSwitch &operator=(const EaRootSwitch &) = delete;
    bool ok() const { return ok_; }

private:
    unsigned saved_ = 0;
    bool switched_ = false;
    bool ok_ = true;
};

// Access to the HFS+ resource fork of a file, "<file>/rsrc", which the platform offers
// only while the file's owner-execute bit is set: Open takes the file's status, Grant
// sets the bit as root when it is clear, and the destructor undoes both. The file is held
// by a descriptor, so the bit goes on and comes off the same file, and the fork opened is
// that file's, even when its name is swapped meanwhile.
class EaForkAccess {
public:
    EaForkAccess() = default;
    ~EaForkAccess();
    EaForkAccess(const EaForkAccess &) = delete;
    EaForkAccess &operator=(const EaForkAccess &) = delete;
    // The file at path, its folder reached without a link on the way and the file itself
    // never through one (ELOOP): root changes its mode. 0, or -1 with errno from the lookup.
    int Open(const char *path);
    // The file the open descriptor fd holds; path names it in logs. 0, or -1 with errno.
    int OpenHeld(int fd, const char *path);
    const struct stat &st() const { return st_; }
    void Grant();
    // The fork of the file held, by the descriptor's own name: no name a user can swap.
    std::string ForkPath() const { return "/proc/self/fd/" + std::to_string(fd_) + "/rsrc"; }
    // The fork as the caller named it, for logs.
    std::string LogForkPath() const { return path_ + "/rsrc"; }

private:
    int Hold(int fd);
    std::string path_;
    int fd_ = -1;
    struct stat st_{};
    bool changed_ = false;
    std::optional<EaRootSwitch> root_;
};

// Set only while TARVEARemoveKeepEAStream runs: metadata removal keeps the TarvEAStream.
extern bool g_eaKeepEAStream;

// Queues a rename (op 4, dst from src) or a deletion (src NULL) in the media and file
// index as pIndex asks (NULL both, else {file index, media index} values of 1).
void EAIndexStep(const char *dst, const char *src, const int *pIndex);

// The folder holding path: the part before its last "/" ("/" for "/x"), empty without one.
std::string EAParentOf(const std::string &path);

// The copy of one metadata file or side file, as "cp -f --remove-destination" makes it,
// but by descriptors (metadata folders and side-file folders are writable by everyone):
// the source srcName in srcFd is opened without following a link and must be a regular
// file; what stands at dstName in dstFd goes (unless it is a folder or the source itself)
// and the copy is made anew there (O_EXCL), root's, with the source's permission bits.
// 0 copied, 1 not copied (errno tells why; the error record is left as it was), as the
// tool's exit status was. made (when given) gets the copy's descriptor, srcSt (when given)
// the source's status.
int EACopyFileAt(int srcFd, const char *srcName, int dstFd, const char *dstName, tarv::UniqueFd *made = nullptr,
                 struct stat *srcSt = nullptr);
// The same between two paths, each folder reached without a link on the way.
int EACopyFile(const char *src, const char *dst);

// EACopyTargetDirPrepare, handing the prepared folder's descriptor: the target's "@eaDir"
// (layout 1) or its fresh per-file folder (layout 0), reached and made from the target's
// folder without a link; its path goes into out. An empty descriptor on failure (logged).
tarv::UniqueFd EACopyTargetDirOpen(int layout, const char *szDstPath, char *szOut, int cbOut);

// EAMkdirWithAcl of name in the open folder dirFd, path naming it to the ACL tool and the
// file-system query: made with mode 0777 set on its own descriptor (an existing folder
// counts as made). 0, or -1 with the error record set.
int EAMkdirAt(int dirFd, const char *name, const char *path);

// Names of the system's own attribute namespaces ("system.", "security.", "trusted."):
// access lists, labels and root's own records, never copied from a file's metadata.
bool EAIsSystemAttribute(const char *name);

// The target of a metadata copy, opened read-only from its folder without a link on the
// way: a folder, or a regular file of one link (through a hard link a change would reach
// another user's file). An empty descriptor with errno set otherwise.
tarv::UniqueFd EAOpenTarget(const char *path);

// TARVEAXattrSet on the open file fd, path naming it in logs: the value goes to that very
// file, whatever stands at its name meanwhile.
int EAXattrSetFd(int fd, const char *path, const char *name, const void *value, int cbValue, int flags);

// Renames from to to, each folder reached without a link on the way (metadata folders and
// side files lie in folders users write): 0, or -1 with errno set.
int EARenameNoFollow(const char *from, const char *to);

// Opens the metadata file at path (a stream or a side file): its folder reached without a
// link on the way, the file itself never through one and never held by a FIFO or a device
// (a regular file only, checked on the descriptor: EINVAL otherwise). A file opened for
// writing must be a file of one link, since through another link the bytes would reach
// another file (EMLINK); it is emptied only then, when the flags ask for that (O_TRUNC).
// A descriptor, or -1 with errno set.
int EAOpenNoFollow(const char *path, int flags);

// lstat of a path: true when it is a folder itself, not a link to one.
bool EAIsRealDir(const char *path);

// The value of one native attribute of the open file fd (path names it in logs) into buf,
// enlarged when the value is larger (ERANGE: the size asked for, then read again). The
// length, -1 when it cannot be read (logged), -2 when buf cannot be enlarged (0x0100).
int EAXattrRead(int fd, const char *path, const char *name, std::vector<unsigned char> &buf);

// The source of a metadata copy, opened read-only and non-blocking from its folder, with no
// link on the way or at its name: a folder or a regular file (EINVAL otherwise). Its
// attributes are then read from the descriptor, so a link a user swaps in at the name can
// never bring another file's values (root's) onto the user's copy.
tarv::UniqueFd EAOpenSource(const char *path);

// TARVEAXattrEnum and TARVEAXattrGet of the open file fd, path naming it in logs.
int EAXattrEnumFd(int fd, TLIBSZLIST **ppList);
int EAXattrGetFd(int fd, const char *path, const char *name, void *value, int cbValue);

#endif
