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
// the caller's) that nobody else may write is used. Anything else at the name counts as
// absent (empty result, errno ENOENT) and is logged once for as long as it stands there.
// A missing table is absent without a log line; other failures keep their errno.
FilePtr OpenTable(const char *path);

// Opens for writing a file the system writes at a fixed name in a directory others may
// write ("/tmp/raid_add.log", "/tmp/update.progress" ...), with access O_WRONLY or O_RDWR:
// keeping its content, emptied as the shell's ">" would, or appended to as ">>" would. The
// open never follows a link and never blocks. Only a regular file of root's (or the
// caller's) with one link that nobody else may write is written into; whatever else stands
// at the name (a link, a FIFO, another user's file, a hard link) is removed, logged, and
// the file made anew with O_EXCL and mode. A descriptor (close-on-exec), or -1 with errno
// set (a directory at the name is left alone: EISDIR).
enum class OutputOpen { kKeep, kTruncate, kAppend };
int OpenOutput(const char *path, int access, OutputOpen how, mode_t mode);

// Whether others may create names in the file's directory (such as "/tmp"), so that the
// name may be a link or a file planted by someone else.
bool InOpenDirectory(const char *path);

// Whether a file found in such a directory may be trusted: the caller's or root's, and
// writable by nobody else.
bool TrustedInOpenDirectory(const struct stat &st);

}  // namespace tarv::file

#endif
