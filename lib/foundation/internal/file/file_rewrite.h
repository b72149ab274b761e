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

// Whether others may create names in the file's directory (such as "/tmp"), so that the
// name may be a link or a file planted by someone else.
bool InOpenDirectory(const char *path);

// Whether a file found in such a directory may be trusted: the caller's or root's, and
// writable by nobody else.
bool TrustedInOpenDirectory(const struct stat &st);

}  // namespace tarv::file

#endif
