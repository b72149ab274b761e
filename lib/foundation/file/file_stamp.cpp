/*
 * Records a file's identity, size and times so that a later stat can show whether it is still the
 * same, unchanged file.
 */
#include "file/stamp.h"

namespace tarv::file {

namespace {

bool Equal(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
bool Earlier(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

timespec FileStamp::Now()
{
    timespec now{};
    // Linux file systems commonly stamp files from the coarse clock; a finer one could already
    // read later than a stamp made after it.
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

void FileStamp::Take(const struct stat &st, const timespec &readAt)
{
    taken_ = true;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    size_ = st.st_size;
    mtime_ = st.st_mtim;
    ctime_ = st.st_ctim;
    // A time equal to readAt does not count: another write within that clock tick could leave the
    // same stamp.
    trusted_ = Earlier(st.st_mtim, readAt) && Earlier(st.st_ctim, readAt);
}

bool FileStamp::Same(const struct stat &st) const
{
    return taken_ && dev_ == st.st_dev && ino_ == st.st_ino && size_ == st.st_size && Equal(mtime_, st.st_mtim) &&
           Equal(ctime_, st.st_ctim);
}

}  // namespace tarv::file
