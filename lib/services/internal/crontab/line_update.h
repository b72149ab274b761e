// The keyed line update of the system's line-based files (the crontab, the time server's
// configuration), shared by their modules. Internal to the library (not C interface).
#ifndef TARV_LIB_CRONTAB_LINE_UPDATE_H
#define TARV_LIB_CRONTAB_LINE_UPDATE_H

namespace tarv::crontab {

// How a failure is logged: "<file> (<line>) Failed to set line in <what> (0x..)".
struct LineUpdateLog {
    const char *file;  // the caller's source file name
    const char *what;  // "crontab", "ntp.conf"
};

// Replaces the first non-comment line of path holding key with newLine, appends newLine
// when no line holds it, or with newLine NULL removes the first such line (none is no
// failure). A new line holding a control character other than TAB is refused (0x0D00).
// 0, or -1 with the error record set.
int UpdateKeyLine(const char *path, const char *key, const char *newLine, const LineUpdateLog &log);

}  // namespace tarv::crontab

#endif
