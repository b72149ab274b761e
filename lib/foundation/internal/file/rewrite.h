// The one way the system's files are replaced, for every module.
//
// A rewrite never changes the file in place: the new content goes into a temporary file
// beside it (same directory, so the rename stays on one file system), named
// "<stem>.<pid>.XXXXXX" so that one left by a writer that was killed can be told and is
// removed by the next rewrite with the same stem. It is flushed, synced to the device,
// given the old file's owner, group and permission bits, renamed over the file, and the
// directory is synced. Readers therefore see the old file or the new one, never a mix, and
// a reported success survives a power cut. On any failure the temporary file is removed
// and the old file is left as it was.
//
// A symbolic link outside a directory others may write is kept: its final target is
// rewritten in the target's own directory. In a directory others may write (such as
// "/tmp") links are refused, and a file that is neither the caller's nor root's, or that
// others may write, counts as absent: its owner and mode are never copied.
#ifndef TARV_LIB_FILE_REWRITE_H
#define TARV_LIB_FILE_REWRITE_H

#include <fcntl.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "tarv/error.h"
#include "tarv/hash.h"

namespace tarv::file {

// Reads a file line by line, each with its newline when it has one.
class LineReader {
public:
    explicit LineReader(FILE *fp) : fp_(fp) {}
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;
    ~LineReader() { free(buf_); }
    // False at the end of the file or on a read error; Failed() tells them apart.
    bool Next(std::string &line);
    // The same without a copy: the view stays valid until the next call.
    bool Next(std::string_view &line);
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
    explicit RewriteOut(FILE *fp, std::string tempPath = {}, bool keepCopy = false)
        : fp_(fp), tempPath_(std::move(tempPath)), keepCopy_(keepCopy)
    {
    }
    bool Put(std::string_view text);
    // One line from a caller's line format with its two string conversions.
    bool Format(const char *format, const char *first, const char *second);
    // Writes a newline when the content so far ends in the middle of a line, so that an
    // appended line starts on a line of its own.
    bool EndLine();
    // The temporary file being written.
    const std::string &TempPath() const { return tempPath_; }
    // Everything written so far (only with Rewrite::keepCopy).
    const std::string &Written() const { return copy_; }

private:
    FILE *fp_;
    bool midLine_ = false;
    std::string tempPath_;
    bool keepCopy_ = false;
    std::string copy_;
};

enum class RewriteEnd {
    kCommit,   // rename the new content over the file
    kDiscard,  // nothing changed: drop the temporary file, keep the old file (and inode)
    kFail,     // give up; the callback has set the error record
};

// The step at which a rewrite failed, for callers whose log lines name it. kOpen is the
// file itself; kTempCreate the temporary file that cannot be made, kTempOpen one that
// cannot be opened as a stream.
enum class RewriteStep {
    kNone,
    kOpen,
    kRead,
    kContent,
    kFlush,
    kOwner,
    kSync,
    kClose,
    kRename,
    kDirectorySync,
    kTempCreate,
    kTempOpen,
};

// Whether a rewrite failed at an open: of the file itself or of its temporary file, for
// callers whose log has one line for both.
inline bool IsOpenStep(RewriteStep step)
{
    return step == RewriteStep::kOpen || step == RewriteStep::kTempCreate || step == RewriteStep::kTempOpen;
}

struct Rewrite {
    // Called with each line of the old file in order (the view lasts until the next line).
    // Returning false gives up the rewrite (the callback has set the error record). Left
    // empty, the old content is not read at all.
    std::function<bool(std::string_view line, RewriteOut &out)> line;
    // Called once after the last line (or at once when a new file is written).
    std::function<RewriteEnd(RewriteOut &out)> end;
    // When the file does not exist (ENOENT, and only then), write it new from the end
    // callback alone, with this mode and the caller's owner and group; -1 keeps a missing
    // file an error.
    mode_t createMode = static_cast<mode_t>(-1);
    // The code recorded when reading the old file fails part-way.
    int readErrorCode = TLIB_ERR_WRITE;
    // The temporary file's name before ".<pid>.XXXXXX"; empty: the file's own path.
    std::string tempStem;
    // A fixed temporary file name instead (beside the file), for the few files whose
    // temporary name the system's own tools know. Refused in a directory others may write.
    std::string tempName;
    // RewriteOut::Written keeps a copy of the new content (for a second copy of the file).
    bool keepCopy = false;
    // A new file with createMode (and the caller's owner) whatever stands at the name, which
    // is neither read nor asked for its owner and mode: for copies the system makes afresh.
    bool fresh = false;
    // A symbolic link at the name is itself replaced by the new file and its target left
    // alone (for names the system points at files it must never write, such as a zone file).
    bool replaceLink = false;
    // When set, receives the step at which RewriteFile failed (kNone when it did not).
    RewriteStep *failedStep = nullptr;
    // When set, receives whether the old file could be opened at all (the open itself, as
    // the rewrite makes it, before any check of what it found).
    bool *opened = nullptr;
    // When set, receives the temporary file's name once it is chosen, so that a caller can
    // name it in its log: when the file could not be made, the name it was to have (its
    // mkstemp pattern).
    std::string *tempPath = nullptr;
};

// Rewrites path as described above. Returns 1 when the new content replaced the file, 0
// when the end callback discarded it, -1 on failure with the error record set: 0x0900
// (open, directory, temporary file), 0x2700 (status), 0x0B00 (write, flush, sync, owner,
// mode, close), readErrorCode (read), 0x2800 (rename), or the callback's own code.
int RewriteFile(const char *path, const Rewrite &rewrite);

// Makes rewrite the change of one section of a section file, as the section writers make
// it: with a hash, section name gets its pairs in place of its old body (the body's comment
// lines stay, but for one that readers would take for a pair of a key the hash holds), or is
// appended at the end when the file has none; with a null hash it is removed (and the
// rewrite discarded when there is none). The hash must outlive the rewrite. False with the
// error record set when the section's text is refused.
bool SectionRewrite(const char *name, TLIBSZHASH *hash, Rewrite &rewrite);

// Removes the temporary files "<stem>.<pid><tail>" of writers that are gone (killed
// part-way; no process <pid> any more) from the stem's directory, for the tails tailMatches
// accepts (a rewrite's own are ".XXXXXX"). Only regular files of the caller's are touched;
// a live writer's file, or one whose pid cannot be told, stays.
void RemoveStaleTemporaries(const std::string &stem, const std::function<bool(std::string_view tail)> &tailMatches);

// Replaces the whole content of path as above (no line of the old file is read). A file
// that does not exist is an error unless createMode is given (then created with it);
// fresh and tempStem as in Rewrite. Returns 0, or -1 with the error record set as for
// RewriteFile.
int WriteWholeFile(const char *path, std::string_view content, mode_t createMode = static_cast<mode_t>(-1),
                   bool fresh = false, const std::string &tempStem = {});

// Replaces path with a copy of the whole file from (a small file, read into memory first),
// as RewriteFile does with rewrite's other fields (createMode, fresh, replaceLink, tempStem
// ...); its callbacks are the copy's own. For the copies the system once made with "cp": a
// zone file, a resolver list. Returns 0, or -1 with the error record set: 0x0900 (opening
// from), 0x0A00 (reading it), or as for RewriteFile.
int CopyFileOver(const char *from, const char *path, Rewrite rewrite);

// The few files that are written over in place instead of replaced, because their inode
// must stay or their writer streams into them as it goes (a log that is emptied, a program's
// output file, a copy's target in a user's share, an extended-attribute stream or fork):
// opened with these flags added (O_TRUNC), through OpenOverwrite or an opener that takes
// flags of its own. Everything else is replaced through RewriteFile.
inline constexpr int kOverwriteInPlace = O_TRUNC;

// open(path, flags | kOverwriteInPlace, mode): a descriptor, or -1 with errno set.
int OpenOverwrite(const char *path, int flags, mode_t mode);

}  // namespace tarv::file

#endif
