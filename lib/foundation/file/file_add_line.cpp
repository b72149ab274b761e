/*
 * Adds one line to a text file: at the end, at the front, or beside the line that matches a
 * pattern. Plain appends and newly created files are written in place through the handle already
 * open; other insertions close it and go through RewriteFile. The result is 1 when the line was
 * added, 0 when the pattern was not found and -1 on failure.
 */
#include <unistd.h>

#include <new>
#include <string>
#include <string_view>

#include "common/guard.h"
#include "common/log.h"
#include "file/file_line.h"
#include "file/file_rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"

using namespace tarv::file;

namespace {

// Appends the line at the end of the open file, on a line of its own, and makes it durable.
int AppendInPlace(FilePtr fp, const struct stat &st, const char *line)
{
    bool ok = true;
    if (st.st_size > 0) {
        char last = '\n';
        // pread looks at the last byte without moving the file offset.
        if (pread(fileno(fp.get()), &last, 1, st.st_size - 1) != 1) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return -1;
        }
        // An unterminated last line is closed first, or the new text would join it: "a" plus "b"
        // must become "a", newline, "b".
        ok = last == '\n' || fputc('\n', fp.get()) != EOF;
    }
    // The order matters: fsync covers only what fflush has already handed to the kernel.
    ok = ok && fputs(line, fp.get()) != EOF && fputc('\n', fp.get()) != EOF && fflush(fp.get()) == 0 &&
         fsync(fileno(fp.get())) == 0;
    // fclose stands first so that it runs even after a failed write; release() keeps FilePtr from
    // closing the file again.
    if (fclose(fp.release()) != 0 || !ok) {
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    return 1;
}

}  // namespace

int TLIBCFileAddLine(const char *path, const char *pattern, const char *line, int flags)
{
    if (path == nullptr || line == nullptr || flags < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        struct stat st;
        int err = 0;
        bool statFailed = false, created = false;
        FilePtr fp = OpenAppend(path, 0644, &st, &err, &statFailed, &created);
        if (!fp) {
            TLIBC_ERR_SET(statFailed ? TLIB_ERR_STAT : TLIB_ERR_OPEN);
            return -1;
        }
        // A new file holds the line alone, wherever it was to go.
        if (created || (pattern == nullptr && (flags & TLIB_FILE_ADD_AFTER)))
            return AppendInPlace(std::move(fp), st, line);
        fp.reset();

        // The new line goes just before old line number `at`.
        int at = 1;
        // Without a pattern, at stays 1 and the line goes to the front of the file.
        if (pattern != nullptr) {
            FoundLine found;
            int openErr = 0;
            if (!FindLine(path, pattern, flags, &found, &openErr)) {
                if (openErr != 0)
                    TLIBC_ERR_SET(TLIB_ERR_OPEN);
                return -1;
            }
            if (found.number == 0) {
                TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
                return 0;
            }
            at = found.number + ((flags & TLIB_FILE_ADD_AFTER) ? 1 : 0);
        }

        int number = 0;
        bool written = false;
        Rewrite rewrite;
        rewrite.readErrorCode = TLIB_ERR_READ;
        rewrite.line = [&](std::string_view old, RewriteOut &out) {
            if (++number == at) {
                written = true;
                if (!out.Put(line) || !out.Put("\n"))
                    return false;
            }
            return out.Put(old);
        };
        rewrite.end = [&](RewriteOut &out) {
            // The position was never reached when the match was the last line and the new one goes
            // after it, or when the existing file is empty.
            if (!written && !(out.EndLine() && out.Put(line) && out.Put("\n")))
                return RewriteEnd::kFail;
            return RewriteEnd::kCommit;
        };
        return RewriteFile(path, rewrite) < 0 ? -1 : 1;
    });
}
