// Keeps the process-wide error record (and errno) across work whose own failures must
// not be reported to the caller, such as a best-effort clean-up after the real failure.
#ifndef TARV_LIB_COMMON_ERROR_KEEP_H
#define TARV_LIB_COMMON_ERROR_KEEP_H

#include <cerrno>

#include "tarv/error.h"

namespace tarv {

class ErrorKeep {
public:
    ErrorKeep() : code_(TLIBCErrGet()), file_(TLIBCErrGetFile()), line_(TLIBCErrGetLine()), errno_(errno) {}
    ErrorKeep(const ErrorKeep &) = delete;
    ErrorKeep &operator=(const ErrorKeep &) = delete;
    ~ErrorKeep()
    {
        if (file_ != nullptr)
            TLIBCErrSet(code_, file_, line_);
        else
            TLIBCErrSetCode(code_);
        errno = errno_;
    }

private:
    int code_;
    const char *file_;
    int line_;
    int errno_;
};

}  // namespace tarv

#endif
