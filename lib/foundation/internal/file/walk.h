// Working as root inside a tree that other users write (a share, its "@eaDir"), by
// descriptors: every folder is opened from its parent's descriptor without following a
// link, every entry is examined where it stands (never through a link) and checked again
// on the descriptor that opens it. Whatever a user swaps in between root's look and root's
// use is then refused, never followed out of the tree.
#ifndef TARV_LIB_FILE_WALK_H
#define TARV_LIB_FILE_WALK_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "common/guard.h"
#include "tarv/file_stat.h"

namespace tarv::file {

// Whether two status records are of the same file.
inline bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder holding path's last component, opened through OpenFolderNoFollow (a relative
// path from the working folder), and that component in *name; trailing slashes count for
// nothing. A descriptor, or -1 with errno set: ENOTDIR (or ELOOP) for a link or a file on
// the way, EINVAL for a path without a last component ("", "/", "..").
int OpenParentNoFollow(std::string_view path, std::string *name);

// Opens the folder name in dirFd, never through a link and only a folder (ENOTDIR for
// either); with examined, only the folder examined (ESTALE when another one stands there
// now). A descriptor (O_RDONLY | O_DIRECTORY | O_CLOEXEC), or -1 with errno set.
int OpenFolderAt(int dirFd, const char *name, const struct stat *examined = nullptr);

// Opens the regular file name in dirFd with flags (O_NOFOLLOW and O_CLOEXEC added; a FIFO
// or a device never holds the open), checked on the descriptor: a regular file (EINVAL
// otherwise, EISDIR for a folder) and, with examined, the file examined (ESTALE). *st gets
// its status. A descriptor without O_NONBLOCK (unless flags ask for it), or -1 with errno.
int OpenFileAt(int dirFd, const char *name, int flags, mode_t mode, struct stat *st,
               const struct stat *examined = nullptr);

// Makes the folder name in dirFd with mode, or takes the folder that stands there (*made
// tells which), and opens it as OpenFolderAt does. -1 with errno set: that of mkdirat, or
// ENOTDIR when a link or a file stands there.
int MakeFolderAt(int dirFd, const char *name, mode_t mode, bool *made);

// Opens the folder name that this process has just made in dirFd (mkdirat), checked to be
// that folder: one a user put there after removing it is another user's (ESTALE). On file
// systems that keep no owners of their own (FAT, NTFS, network shares) every folder shows
// the mount's owner, and the check is the one OpenFolderAt makes.
int OpenMadeFolderAt(int dirFd, const char *name);

// The entries of the open folder dirFd from its start, read through a descriptor of the
// scan's own (dirFd stays open and usable). Null with errno set on failure.
tarv::DirPtr ScanFolder(int dirFd);

// Unlinks name from dirFd when it is still the file st describes: what a user put at the
// name meanwhile stays. 0 (also when the name is gone or holds another file: *removed
// tells), or -1 with errno of the unlink.
int UnlinkSameAt(int dirFd, const char *name, const struct stat &st, bool *removed = nullptr);

// Moves name in fromFd to toName in toFd (renameat): the move of an entry within one file
// system, where the target is not a file being replaced (those go through rewrite.h).
// 0, or -1 with errno of the rename (EXDEV across file systems).
int MoveAt(int fromFd, const char *name, int toFd, const char *toName);

// Copies the bytes of in from its offset to its end into out: 0, or -1 with errno of the
// read or write that failed.
int CopyFdBytes(int in, int out);

// Unlinks the non-folder at path, its folder reached without a link: 0, or -1 with errno
// (ENOENT when it is not there, ENOTDIR when a link stands on the way).
int UnlinkNoFollow(std::string_view path);

// Levels of a descriptor walk below this give their parents' descriptors back while they
// are walked, and reach them again with ReachParentAt: a tree of any depth is walked with a
// bounded number of descriptors.
constexpr int kWalkHeldLevels = 16;

// The folder above the open folder fd, only the one it was (parentSt; ESTALE when the
// folder was moved meanwhile, EBADF for no folder). A descriptor, or -1 with errno set.
int ReachParentAt(int fd, const struct stat &parentSt);

// Removes name from dirFd with everything below it, as "rm -rf" would, but a link is
// removed itself and never followed, and a folder is emptied through its own descriptor,
// so the removal never leaves the tree it was given. A name that is not there counts as
// removed. 0, or -1 with errno of the first failure (the rest is removed all the same);
// EINVAL for a name that is "", ".", ".." or holds a "/". Deep folders give their
// parent's descriptor back while they are emptied and reach it again through "..", checked
// to be the same folder, so a tree of any depth is removed with a bounded number of them.
int RemoveTreeAt(int dirFd, const char *name);

// RemoveTreeAt of path's last component, its folder reached without a link. An absent
// folder counts as removed; a link on the way removes nothing (-1, ENOTDIR).
int RemoveTreeNoFollow(std::string_view path);

// TLIBCFileUTime on an open descriptor (TLIB_UTIME_TIMES and TLIB_UTIME_CRTIME; the
// creation time through the platform's call on the descriptor's "/proc/self/fd" name):
// 0, or -1 with errno and the error record set as TLIBCFileUTime sets them.
int FileUTimeFd(int fd, int flags, const TLIBFILETIMES *pTime);

}  // namespace tarv::file

#endif
