/*
 * Creates a directory path one component at a time, optionally with a fixed mode and owner and
 * optionally replacing non-directories in the way. The walk goes from left to right over growing
 * prefixes of the path. On failure, directories already made are left in place.
 */
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/log.h"
#include "fs/fs_internal.h"
#include "tarv/error.h"

namespace {

// Restores the umask the call found.
struct UmaskKeep {
    // Stays false when the umask was not touched, so the destructor then does nothing.
    bool set = false;
    mode_t old = 0;
    ~UmaskKeep()
    {
        if (set)
            umask(old);
    }
};

}  // namespace

int TARVFSMkdirP(const char *szPath, const char **ppStop, int blReplaceNonDir, int uid, int gid, int mode)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szPath) || !TLIBC_CHECK_ARG(0 != *szPath))
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        std::string work(szPath);
        UmaskKeep keep;
        mode_t dirMode = 0777;
        if (mode != -1) {
            dirMode = static_cast<mode_t>(mode) & 07777;
            // The umask would strip bits from the mode: 0775 under 022 would become 0755. It is
            // process-wide, so keep puts it back on every way out.
            keep.old = umask(0);
            keep.set = true;
        }
        const bool setOwner = !(uid == -1 && gid == -1);
        // When only one id is given, the other falls back to the effective one.
        const uid_t owner = uid == -1 ? geteuid() : static_cast<uid_t>(uid);
        const gid_t group = gid == -1 ? getegid() : static_cast<gid_t>(gid);

        const size_t len = work.size();
        size_t pos = 0;
        // For "/" alone this reaches the end, the loop below never runs and the call succeeds.
        while (pos < len && work[pos] == '/')
            ++pos;
        size_t end = pos;
        while (pos < len) {
            end = work.find('/', pos);
            if (end == std::string::npos)
                end = len;
            // Trailing slashes do not count: in "/a/b//" the component ending at 4 is already the
            // last.
            const bool last = end == len || work.find_first_not_of('/', end) == std::string::npos;
            const std::string prefix = work.substr(0, end);
            auto fail = [&](int code, int err) {
                // Points into the caller's own string, just past the failing component.
                if (ppStop != nullptr)
                    *ppStop = szPath + end;
                TLIBC_ERR_SET(code);
                // Set last, so that nothing done above can overwrite it.
                errno = err;
                return -1;
            };
            struct stat st;
            // stat follows links, so a link to a directory passes as one. Any stat error is taken
            // as absence, and mkdir then reports the real cause.
            bool create = stat(prefix.c_str(), &st) != 0;
            if (!create && !S_ISDIR(st.st_mode)) {
                // For "a/b", a plain file at "a" gives ENOTDIR and one at "b" gives EEXIST.
                if (!blReplaceNonDir)
                    return last ? fail(TLIB_ERR_NOT_A_DIR, EEXIST) : fail(TLIB_ERR_INNER_NOT_DIR, ENOTDIR);
                if (unlink(prefix.c_str()) != 0)
                    return fail(TLIB_ERR_MKDIR, errno);
                create = true;
            }
            if (create) {
                if (mkdir(prefix.c_str(), dirMode) != 0) {
                    // Another process may have made it meanwhile: a directory is as good.
                    const int err = errno;
                    if (err != EEXIST || stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                        return fail(TLIB_ERR_MKDIR, err);
                } else if (setOwner && chown(prefix.c_str(), owner, group) != 0) {
                    // Only directories made by this call change owner, and a failure to do so does
                    // not fail the call.
                    TARV_LOG(LOG_WARNING, "Failed to chown %s, errno=%m", prefix.c_str());
                }
            }
            if (last)
                break;
            // Skips repeated slashes, so "a//b" has two components.
            pos = work.find_first_not_of('/', end);
        }
        // On success it points past the last component, before any trailing slashes.
        if (ppStop != nullptr)
            *ppStop = szPath + end;
        return 0;
    });
}
