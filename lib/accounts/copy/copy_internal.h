// Inner steps of the copies.
#ifndef TARV_LIB_COPY_COPY_INTERNAL_H
#define TARV_LIB_COPY_COPY_INTERNAL_H

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/fd.h"
#include "tarv/copy.h"

// Writes the whole buffer, continuing where a short write stopped: the length written
// (less than len when the descriptor takes no more), or -1 on a write error.
ssize_t CopyFileWriteAll(int fd, const void *buf, size_t len);
// A free name "<path> (n).<ext>" for n from 1 to 98, the shape of the rename callback:
// 0, or -1 (0x0D00 when a name does not fit, 0x0800 when all are taken).
int CopyFileUniqueNameGet(const char *szPath, char *szOut, int cbOut);

// The effective user root for the object's lifetime when it is not, put back afterwards.
class CopyRootSwitch {
public:
    CopyRootSwitch();
    ~CopyRootSwitch();
    CopyRootSwitch(const CopyRootSwitch &) = delete;
    CopyRootSwitch &operator=(const CopyRootSwitch &) = delete;

private:
    uid_t saved_ = 0;
    bool switched_ = false;
};

// The error code of a failed statfs of a copy's source or target, and its log line.
int CopyStatfsFailure(const char *path);
// The type of the file system holding the folder of path; -1 with the error record set.
int CopyFolderFsType(const char *path);
// The owner a copy gets: the source's with keep owner, else (as root only) words 12 and
// 13. False when the owner is left alone.
bool CopyOwnerOf(const TARVCOPYOPT *pOpt, const struct stat &src, uid_t *uid, gid_t *gid);
// The DOS attributes of attr onto the open target (failures only logged, at level).
void CopyDosAttributes(int fd, const char *path, uint32_t attr, int level);

// TARVCopyOpenAndCheckIsRegular of name in the open folder dirFd (flags as given).
int CopyOpenAtAndCheckIsRegular(int dirFd, const char *name, int flags, mode_t mode, struct stat *pStat,
                                TARVSTAT *pTarvStat);

// One end of a copy step. Inside the walk: the open folder holding the entry and the
// entry's name in it, through which the entry is reached, and its path, which names it in
// logs and callbacks and to the metadata copy and the ACL tool. A caller's path alone
// leaves the folder unreached until CopyReach.
constexpr int kCopyUnreached = -1;
struct CopyPlace {
    int dirFd = kCopyUnreached;
    std::string name;
    std::string path;
};
// Reaches the folder of a place known by its path alone, without a link on the way (own
// keeps the descriptor); a reached place stays as it is. False with errno set.
bool CopyReach(CopyPlace &place, tarv::UniqueFd &own);
// The place under another last component (the FAT name rule): its path becomes newPath.
void CopyRename(CopyPlace &place, const std::string &newPath);

// TARVCopyFileCopy between two places; the public function hands its paths. With
// clearArchive and word 6, a copy that ends in 0 clears the archive bit of the source it
// read, on the descriptor it held (a name swapped meanwhile is not followed).
int CopyFileAt(const CopyPlace &src, const CopyPlace &dst, const TARVCOPYOPT *pOpt, int dstFs, int belowShare,
               bool clearArchive = false);

// The walk of TARVCopyFileCopyDirectory: one folder and what it holds, recursively, each
// entry reached through its folder's descriptor. belowShare is the file-index flag of
// TARVEACopy.
int CopyDirectoryRecursive(const char *szSrc, const char *szDst, const TARVCOPYOPT *pOpt, int srcFs, int dstFs,
                           int belowShare);

#endif
