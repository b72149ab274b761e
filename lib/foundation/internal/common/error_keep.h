// Keeps the process-wide error record (and errno) across work whose own failures must
// not be reported to the caller, such as a best-effort clean-up after the real failure.
// ErrorKeep keep(ErrorKeep::kLeaveErrno) keeps the record only, for work whose errno is
// the answer its caller reads.
#ifndef TARV_LIB_COMMON_ERROR_KEEP_H
#define TARV_LIB_COMMON_ERROR_KEEP_H

#include <cerrno>

#include "tarv/error.h"

namespace tarv {

class ErrorKeep {
public:
    enum Errno { kRestoreErrno, kLeaveErrno };
    explicit ErrorKeep(Errno how = kRestoreErrno)
        : code_(TLIBCErrGet()), file_(TLIBCErrGetFile()), line_(TLIBCErrGetLine()), errno_(errno),
          restoreErrno_(how == kRestoreErrno)
    {
    }
    ErrorKeep(const ErrorKeep &) = delete;
    ErrorKeep &operator=(const ErrorKeep &) = delete;
    // The work's own failure is the caller's after all: nothing is put back.
    void Dismiss() { dismissed_ = true; }

    ~ErrorKeep()
    {
        if (dismissed_)
            return;
        const int now = errno;
        if (file_ != nullptr)
            TLIBCErrSet(code_, file_, line_);
        else
            TLIBCErrSetCode(code_);
        errno = restoreErrno_ ? errno_ : now;
    }

private:
    int code_;
    const char *file_;
    int line_;
    int errno_;
    bool restoreErrno_;
    bool dismissed_ = false;
};

}  // namespace tarv

#endif
