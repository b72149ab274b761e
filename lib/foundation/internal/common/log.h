// Syslog lines in the library's usual form, "<source>:<line> <text>", with the file's
// source name (TARV_SOURCE_NAME, tarv/error.h) and the line supplied here. The text and its
// arguments are the caller's own.
#ifndef TARV_LIB_COMMON_LOG_H
#define TARV_LIB_COMMON_LOG_H

#include <syslog.h>

#include <cstring>
#include <new>
#include <source_location>

#include "tarv/error.h"

// TARV_LOG(LOG_ERR, "Failed to open %s", path) logs "file.cpp:42 Failed to open /x".
#define TARV_LOG(level, fmt, ...) \
    syslog((level), "%s:%d " fmt, TARV_SOURCE_NAME, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace tarv {

// Runs body and turns an allocation failure inside it into the library's result: the
// error record says out of memory and the caller gets fail.
//   return tarv::OrOutOfMemory(-1, [&] { ...; return 0; });
// The error record names the caller's source and line.
// The result has the body's own type (fail is converted to it).
// Static: a file with a source name of its own gets a copy that knows it.
template <class R, class F>
static auto OrOutOfMemory(R fail, F &&body, std::source_location at = std::source_location::current())
    -> decltype(body())
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
#ifdef TARV_SOURCE_NAME_IS_FILE_NAME
        const char *slash = std::strrchr(at.file_name(), '/');
        const char *source = slash != nullptr ? slash + 1 : at.file_name();
#else
        const char *source = TARV_SOURCE_NAME;
#endif
        TLIBCErrSet(TLIB_ERR_OUT_OF_MEMORY, source, static_cast<int>(at.line()));
        return fail;
    }
}

}  // namespace tarv

#endif
