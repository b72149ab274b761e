// Access to the system's text files, and the one way they are rewritten.
//
// A rewrite never changes the file in place: the new content goes into a temporary file
// made from "<path>.XXXXXX" beside it (same directory, so the rename stays on one file
// system), which is flushed, synced to the device, given the old file's owner, group and
// permission bits, and renamed over the file. Readers therefore see the old file or the
// new one, never a mix. On any failure the temporary file is removed and the old file is
// left as it was.
#ifndef TARV_LIB_FILE_REWRITE_H
#define TARV_LIB_FILE_REWRITE_H

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tarv/error.h"

namespace tarv::file {

struct FileCloser {
    void operator()(FILE *fp) const { fclose(fp); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Opens a text file for reading and queries its status through the descriptor. A
// directory is refused (EISDIR). In a directory that others may write to (such as "/tmp")
// a symbolic link is not followed (ELOOP). On failure the result is empty, *err holds the
// errno and the error record is untouched; *statFailed tells a failed status query from a
// failed open.
FilePtr OpenText(const char *path, struct stat *st, int *err, bool *statFailed);

// OpenText, recording a failure as 0x0900 (open) or 0x2700 (status).
FilePtr OpenTextOrRecord(const char *path, struct stat *st = nullptr);

// Opens a text file for reading and for appending in place (the stream starts at the
// beginning for reading; every write goes to the end), with OpenText's refusals. When the
// file does not exist (ENOENT, and only then) it is created new with createMode and
// *created is set; a name that appears meanwhile is opened as it is.
FilePtr OpenAppend(const char *path, mode_t createMode, struct stat *st, int *err, bool *statFailed,
                   bool *created);

// Reads a file line by line, each with its newline when it has one.
class LineReader {
public:
    explicit LineReader(FILE *fp) : fp_(fp) {}
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;
    ~LineReader() { free(buf_); }
    // False at the end of the file or on a read error; Failed() tells them apart.
    bool Next(std::string &line);
    bool Failed() const { return failed_; }

private:
    FILE *fp_;
    char *buf_ = nullptr;
    size_t cb_ = 0;
    bool failed_ = false;
};

// The temporary file of a rewrite. Each call returns false with the error record set
// (0x0B00 for a failed write) and the rewrite is then given up.
class RewriteOut {
public:
    explicit RewriteOut(FILE *fp) : fp_(fp) {}
    bool Put(std::string_view text);
    // One line from a caller's line format with its two string conversions.
    bool Format(const char *format, const char *first, const char *second);
    // Writes a newline when the content so far ends in the middle of a line, so that an
    // appended line starts on a line of its own.
    bool EndLine();

private:
    FILE *fp_;
    bool midLine_ = false;
};

enum class RewriteEnd {
    kCommit,   // rename the new content over the file
    kDiscard,  // nothing changed: drop the temporary file, keep the old file (and inode)
    kFail,     // give up; the callback has set the error record
};

struct Rewrite {
    // Called with each line of the old file in order. Returning false gives up the
    // rewrite (the callback has set the error record).
    std::function<bool(const std::string &line, RewriteOut &out)> line;
    // Called once after the last line (or at once when a new file is written).
    std::function<RewriteEnd(RewriteOut &out)> end;
    // When the file does not exist (ENOENT, and only then), write it new from the end
    // callback alone, with this mode and the caller's owner and group; -1 keeps a missing
    // file an error.
    mode_t createMode = static_cast<mode_t>(-1);
    // The code recorded when reading the old file fails part-way.
    int readErrorCode = TLIB_ERR_WRITE;
};

// Rewrites path as described above. Returns 1 when the new content replaced the file, 0
// when the end callback discarded it, -1 on failure with the error record set: 0x0900
// (open, directory, temporary file), 0x2700 (status), 0x0B00 (write, flush, sync, owner,
// mode, close), readErrorCode (read), 0x2800 (rename), or the callback's own code.
int RewriteFile(const char *path, const Rewrite &rewrite);

}  // namespace tarv::file

#endif
