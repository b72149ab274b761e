// Opening the system's text files safely, for every module that reads one or appends to
// one in place; the rewrite itself is in file/rewrite.h.
#ifndef TARV_LIB_FILE_FILE_REWRITE_H
#define TARV_LIB_FILE_FILE_REWRITE_H

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/guard.h"
#include "file/rewrite.h"
#include "tarv/error.h"

namespace tarv::file {

using tarv::FilePtr;

enum class OpenFor {
    kRead,    // reading only
    kAppend,  // reading from the start, every write going to the end
};

// Opens a text file and queries its status through the descriptor. The open never blocks
// (a FIFO planted at the name cannot hang the caller) and goes on only for a regular file
// (else EISDIR for a directory, EINVAL for anything else). In a directory that others may
// write to (such as "/tmp") a symbolic link is not followed (ELOOP), and a file counts as
// absent (ENOENT) unless it is the caller's or root's and nobody else may write it. For
// kAppend, a file that does not exist (ENOENT, and only then) is created new with
// createMode and *created is set (when created is given); a name that appears meanwhile is
// opened as it is. On failure the result is empty, *err holds the errno and the error
// record is untouched; *statFailed tells a failed status query from a failed open.
FilePtr OpenFile(const char *path, OpenFor how, mode_t createMode, struct stat *st, int *err, bool *statFailed,
                 bool *created);

// OpenFile for reading.
inline FilePtr OpenText(const char *path, struct stat *st, int *err, bool *statFailed)
{
    return OpenFile(path, OpenFor::kRead, 0, st, err, statFailed, nullptr);
}

// OpenText, recording a failure as 0x0900 (open) or 0x2700 (status).
FilePtr OpenTextOrRecord(const char *path, struct stat *st = nullptr);

// OpenFile for appending in place.
inline FilePtr OpenAppend(const char *path, mode_t createMode, struct stat *st, int *err, bool *statFailed,
                          bool *created)
{
    return OpenFile(path, OpenFor::kAppend, createMode, st, err, statFailed, created);
}

// Opens for reading a table that the system's own tools keep at a fixed name in a
// directory others may write ("/tmp/usbtab", "/tmp/vspace_layer.status" ...). The open
// never follows a link and never blocks (a FIFO), and only a regular file of root's (or
// the caller's) with one link that nobody else may write is used. Anything else at the
// name counts as absent (empty result, errno ENOENT) and is logged once for as long as it
// stands there. A missing table is absent without a log line; other failures keep their
// errno.
FilePtr OpenTable(const char *path);

// Opens for writing a file the system writes at a fixed name in a directory others may
// write ("/tmp/raid_add.log", "/tmp/update.progress" ...), with access O_WRONLY or O_RDWR:
// keeping its content, emptied as the shell's ">" would, or appended to as ">>" would
// (O_RDONLY with kKeep only holds the name). The open never follows a link and never
// blocks. Only a regular file of root's (or the caller's) with one link that nobody else
// may write is used. Whatever else a stranger may have put at the name (a link, a FIFO,
// another user's file, a hard link, a directory) is displaced by root's new file, made
// with O_EXCL and mode under a name beside it and put in place in one step (PutInPlace):
// a directory is moved aside, anything else removed, each logged. What root itself left at
// the name in a directory only root writes is refused and stays, logged. A descriptor
// (close-on-exec), or -1 with errno set (EISDIR, ELOOP or ENXIO for what was refused by its
// kind, else EEXIST).
enum class OutputOpen { kKeep, kTruncate, kAppend };
int OpenOutput(const char *path, int access, OutputOpen how, mode_t mode);

// Makes path a directory of root's (the caller's) that nobody else may write, for the
// folders the system keeps at fixed names in a directory others may write ("/tmp/lock",
// "/tmp/space", "/tmp/bootmnt"): one that already is such a directory is kept; whatever
// else a stranger may have put there (another user's directory, a link, a file, a
// directory of root's that others may write) is moved aside by a directory made with
// exactly mode under a name beside it and put in place in one step (PutInPlace). What root
// itself left there in a directory only root writes is refused and stays (EEXIST). A
// descriptor of the directory (O_DIRECTORY, close-on-exec; *created tells whether it was
// made here), or -1 with errno set.
int TakeDirectory(const char *path, mode_t mode, bool *created = nullptr);

// Renames what stands at path (found as st) out of the way, within its own directory, to a
// new name of the caller's choosing beside it, and logs the move with its kind, owner and
// mode. It is never followed into, and nothing of it is removed. 0, or -1 with errno set.
int MoveAside(const char *path, const struct stat &st);

// Whether what stands at path (found as st) may be a stranger's doing: another user's, or
// in a directory others may write. Only such an entry is ever moved aside or removed.
bool StrangerMayHaveMade(const char *path, const struct stat &st);

// What becomes of the entry that root's takes the place of.
enum class Displace {
    kAsideAll,     // moved aside, whatever it is
    kRemoveFiles,  // a directory moved aside, anything else removed
};

// Puts root's entry made (in path's own directory) at path in one step: renamed there when
// the name is free, else exchanged with what stands there (renameat2 RENAME_EXCHANGE),
// which is then dealt with as how says and logged. Whoever keeps remaking the name cannot
// win it back. 0, or -1 with errno set (made is then left where it was).
int PutInPlace(const std::string &made, const char *path, Displace how);

// Whether others may create or swap names in the file's directory, so that the name may be
// a link or a file planted by someone else: the directory is open unless it and every
// directory above it up to "/" is root's and writable by nobody else (such as "/tmp", a
// share folder of its user's, a group-writable folder). The path is judged as written,
// folder by folder from "/" (a relative one from the working directory), each once: a
// link on the way, found in a folder only root writes, is root's and leads on to folders
// judged the same way; none is resolved beforehand. One that cannot be walked counts as
// open.
bool InOpenDirectory(const char *path);

// The same walk for a file itself: kClosed when every folder on the way to it is root's
// alone, the last name included when it is a link (of root's, as above); *resolved then
// receives the path the walk ended at, which holds no link. kUnresolved when a name on the
// way is missing or cannot be read (errno set).
enum class PathFolders { kClosed, kOpen, kUnresolved };
PathFolders JudgePath(const char *path, std::string *resolved);

// Whether a file found in such a directory may be trusted: the caller's or root's, and
// writable by nobody else.
bool TrustedInOpenDirectory(const struct stat &st);

// Whether a file that root trusts by its owner is one root made and alone names: a regular
// file of root's (or the caller's) with one link. A second name could be another user's
// hard link to a file of root's such as "/etc/shadow". Checked on the opened descriptor.
bool OwnSingleFile(const struct stat &st);

}  // namespace tarv::file

#endif
