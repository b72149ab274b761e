/*
 * Copies or moves a configuration file or directory to target, replacing the file or directory
 * that stood there. Both paths are trimmed and the source is checked before the old target is
 * removed, so a bad source does not cost the target. Once the removal is done, a failing cp or mv
 * no longer brings the old target back.
 */
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/proc.h"

namespace {

// Cuts blanks and line ends from both ends: " ab " has begin 1 and last kept position 2, so 2
// characters are taken. A text of blanks alone gives an empty string, which is why the caller
// tests for emptiness again after trimming.
std::string Trimmed(std::string_view text)
{
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    return std::string(text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1));
}

}  // namespace

int ServiceConfPathCopy(const char *source, const char *target, int move)
{
    if (source == nullptr || *source == '\0' || target == nullptr || *target == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        const std::string src = Trimmed(source);
        const std::string dst = Trimmed(target);
        if (src.empty() || dst.empty()) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        struct stat st;
        if (stat(src.c_str(), &st) != 0 || (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))) {
            TLIBC_ERR_SET(TLIB_ERR_SOURCE_INVALID);
            TARV_LOG(LOG_ERR, "Source path is not valid (src path: %s)" TLIBC_ERR_FMT, src.c_str(), TLIBC_ERR_ARGS);
            return -1;
        }
        // A trailing slash names a directory, which a regular file cannot replace.
        if (S_ISREG(st.st_mode) && dst.back() == '/') {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            TARV_LOG(LOG_ERR, "source/target must both be folder or file" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        // If a target directory were still there, cp and mv would put the source inside it instead
        // of in its place.
        if (ServiceConfPathRemove(dst.c_str()) < 0) {
            TARV_LOG(LOG_ERR, "Failed to rm -rf %s" TLIBC_ERR_FMT, dst.c_str(), TLIBC_ERR_ARGS);
            return -1;
        }
        // Only a copy or move that the program itself reports as done counts: a copy cut
        // short by a full disk must never be taken for a backup.
        const int rc = move == 0 ? TLIBCExec("/bin/cp", "-rf", src.c_str(), dst.c_str(), nullptr)
                                 : TLIBCExec("/bin/mv", "-f", src.c_str(), dst.c_str(), nullptr);
        if (rc != 0) {
            // A positive result comes from the program itself and gets its error code here; for a
            // negative one the error record is left as it stands.
            if (rc > 0)
                TLIBC_ERR_SET(move == 0 ? TLIB_ERR_COPY : TLIB_ERR_RENAME);
            if (move == 0)
                TARV_LOG(LOG_ERR, "Failed to cp -rf %s %s" TLIBC_ERR_FMT, src.c_str(), dst.c_str(), TLIBC_ERR_ARGS);
            else
                TARV_LOG(LOG_ERR, "Failed to mv -f %s %s" TLIBC_ERR_FMT, src.c_str(), dst.c_str(), TLIBC_ERR_ARGS);
            return -1;
        }
        return 0;
    });
}
