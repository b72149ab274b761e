// Tells from one stat whether a file changed since a copy of it was read.
#ifndef TARV_LIB_FILE_STAMP_H
#define TARV_LIB_FILE_STAMP_H

#include <sys/stat.h>
#include <time.h>

namespace tarv::file {

// A file's identity, size and stamps as a read of it left them. The kernel stamps a change
// with its coarse clock, so a change within the tick of the read may leave every stamp as
// it was: a copy read in the tick of the file's last change is not trusted by its stamps.
class FileStamp {
public:
    // The moment a read begins, to pass to Take.
    static timespec Now();
    // Remembers the file as stat gave it after a read that began at readAt.
    void Take(const struct stat &st, const timespec &readAt);
    // Unchanged is false until the next Take.
    void Clear() { taken_ = false; }
    // The same file with the same size and stamps as when taken, trusted or not.
    bool Same(const struct stat &st) const;
    // Whether every change after the read must show in the stamps.
    bool Trusted() const { return taken_ && trusted_; }
    // A copy taken with this stamp may be used as it is.
    bool Unchanged(const struct stat &st) const { return Trusted() && Same(st); }

private:
    bool taken_ = false;
    bool trusted_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    off_t size_ = 0;
    timespec mtime_{}, ctime_{};
};

}  // namespace tarv::file

#endif
