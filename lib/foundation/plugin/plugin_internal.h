// Pieces the hook-script functions share.
#ifndef TARV_LIB_PLUGIN_INTERNAL_H
#define TARV_LIB_PLUGIN_INTERNAL_H

#include "tarv/error.h"

namespace tarv::plugin {

// Seconds a script may take, for its version answer and for each action.
constexpr int kScriptTimeoutSec = 2;

// Hooks never make the caller's operation fail on their own account: whatever they
// record on the way, the caller's code is back when they return (naming the hook
// function's own file when it had to be put back).
class KeepCallerError {
public:
    KeepCallerError(const char *file, int line) : code_(TLIBCErrGet()), file_(file), line_(line) {}
    ~KeepCallerError()
    {
        if (TLIBCErrGet() != code_)
            TLIBCErrSet(code_, file_, line_);
    }
    KeepCallerError(const KeepCallerError &) = delete;
    KeepCallerError &operator=(const KeepCallerError &) = delete;

private:
    int code_;
    const char *file_;
    int line_;
};

}  // namespace tarv::plugin

#define TARV_PLUGIN_KEEP_CALLER_ERROR() \
    tarv::plugin::KeepCallerError keepCallerError_(__FILE_NAME__, __LINE__)

#endif
