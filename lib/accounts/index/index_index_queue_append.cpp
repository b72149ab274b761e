/*
 * Appends one text line per change to the media queue and then wakes the indexer. Append checks
 * and builds the whole line first, switches the effective user to root, and writes under an
 * exclusive lock, so that writers taking the same lock do not mix their lines. The wake-up is a
 * signal; when it cannot be delivered, a marker file is left instead, and the append still counts
 * as done.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "file/lock_within.h"
#include "index_internal.h"
#include "platform/pause.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/index.h"
#include "tarv/proc.h"

namespace {

// Failed opens and lock errors share this count, with a one-second pause after each, so a queue
// that cannot be opened holds the caller for about 15 seconds.
constexpr int kTries = 15;
// Anyone who can open the queue can hold its lock: a caller waits this long for it, then
// gives the line up.
constexpr std::chrono::seconds kLockWait(5);
// Only root writes the queue (the effective user is switched for it) and the indexer,
// root as well, reads it.
constexpr mode_t kQueueMode = 0600;

// Adds to what *line already holds, so the prefix must be in place first. A file renamed from /v/b
// to /v/a, with prefix "x" and flag 5, gives "x:1:n:/v/a:/v/b" and a line feed.
bool LineOf(int op, const char *p1, const char *p2, std::string *line)
{
    const std::string a = p1, b = p2 != nullptr ? p2 : "";
    switch (op) {
    case TARV_MINDEX_ADD_FILE: *line += "a:" + a; break;
    case TARV_MINDEX_DELETE_FILE: *line += "d:" + a; break;
    case TARV_MINDEX_ADD_DIR: *line += "A:" + a; break;
    case TARV_MINDEX_RENAME_FILE: *line += "n:" + a + ":" + b; break;
    case TARV_MINDEX_DELETE_DIR: *line += "D:" + a; break;
    case TARV_MINDEX_O_UPPER: *line += "O:" + a; break;
    case TARV_MINDEX_O_LOWER: *line += "o:" + a; break;
    case TARV_MINDEX_REBUILD: *line += "R:" + a; break;
    case TARV_MINDEX_RENAME_DIR: *line += "N:" + a + ":" + b; break;
    default: return false;
    }
    *line += "\n";
    return true;
}

bool RebuildQueued(const char *path)
{
    // Matched as a suffix, so a queued line with a prefix in front of "R:" is found too.
    const std::string pattern = std::string("R:") + path;
    char buf[16];
    for (const std::string &file : {std::string(TARV_MINDEX_QUEUE) + ".tmp", std::string(TARV_MINDEX_QUEUE)}) {
        // Only whether such a line is there matters, not the line itself.
        const int r = TLIBCFileGetLine(file.c_str(), pattern.c_str(), buf, sizeof buf,
                                       TLIB_FILE_MATCH_SUFFIX | TLIB_FILE_MATCH_CASELESS);
        // buf is small, so a longer matching line reports a short buffer; that counts as found.
        if (r > 0 || (r < 0 && TLIBCErrGet() == TLIB_ERR_BUF_TOO_SMALL))
            return true;
    }
    return false;
}

// The marker in "/tmp" is made new and never through a link; a name there that is not
// root's regular file is left alone.
void MarkPending()
{
    tarv::UniqueFd fd(open(TARV_MINDEX_MARKER, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        struct stat st{};
        // A marker that is already root's regular file stays as it is, with no further log line.
        if (errno == EEXIST && lstat(TARV_MINDEX_MARKER, &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != 0))
            TARV_LOG(LOG_ERR, "%s is not a regular file of root's, left alone", TARV_MINDEX_MARKER);
        return;
    }
    if (fchmod(fd.get(), 0777) != 0)
        TARV_LOG(LOG_ERR, "Fail to chmod %s. %m", TARV_MINDEX_MARKER);
    TARV_LOG(LOG_ERR, "Indexing daemon is not running");
}

// Called while Append's AsRoot is alive, so signal and marker are handled as root when the switch
// succeeded.
void WakeUp()
{
    if (TLIBCProcSignalByPidFile(TARV_MINDEX_PID_FILE, SIGUSR1) == 0)
        unlink(TARV_MINDEX_MARKER);
    else
        MarkPending();
}

// Effective user root for the append, the previous one back afterwards.
class AsRoot {
public:
    AsRoot() : saved_(geteuid())
    {
        if (saved_ != 0) {
            // A failed switch is only logged: the append goes on as the caller's user.
            if (seteuid(0) != 0)
                TARV_LOG(LOG_ERR, "Fail to seteuid(0).");
            else
                switched_ = true;
        }
    }
    ~AsRoot()
    {
        if (switched_ && seteuid(saved_) != 0)
            TARV_LOG(LOG_ERR, "Fail to seteuid(%u).", static_cast<unsigned>(saved_));
    }
    // A copy would switch the user back while the original is still in use.
    AsRoot(const AsRoot &) = delete;
    AsRoot &operator=(const AsRoot &) = delete;

private:
    uid_t saved_;
    bool switched_ = false;
};

int Append(const char *szPath, const char *szPath2, int op, const char *szPrefix, int prefixFlag)
{
    if (szPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A rebuild that is already waiting returns -1, and no second line is added.
    if (op == TARV_MINDEX_REBUILD && RebuildQueued(szPath))
        return -1;
    std::string line;
    if (szPrefix != nullptr)
        line = std::string(szPrefix) + ":" + std::to_string(prefixFlag != 0 ? 1 : 0) + ":";
    if (!LineOf(op, szPath, szPath2, &line)) {
        TARV_LOG(LOG_ERR, "unsupported mode: %d, path: %s", op, szPath);
        return -1;
    }
    if (!tarv::index::QueueablePath(szPath) || !tarv::index::QueueablePath(szPath2) ||
        !tarv::index::QueueablePath(szPrefix))
        return -1;
    // The size includes the line feed, so 8207 bytes is the longest line taken.
    if (line.size() >= tarv::index::kMindexLineMax) {
        TARV_LOG(LOG_ERR, "The queue line for %s does not fit, not queued", szPath);
        return -1;
    }
    AsRoot root;
    for (int tries = 0; tries < kTries; ++tries) {
        tarv::UniqueFd fd(open(TARV_MINDEX_QUEUE, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, kQueueMode));
        if (!fd) {
            TARV_LOG(LOG_ERR, "%m: failed to open %s", TARV_MINDEX_QUEUE);
            tarv::Pause(std::chrono::seconds(1));
            continue;
        }
        if (tarv::file::LockWithin(fd.get(), LOCK_EX, kLockWait) != 0) {
            // Saved before the log call, which may change errno.
            const bool held = errno == EWOULDBLOCK;
            TARV_LOG(LOG_ERR, "failed to lock: %m");
            // Held by another for the whole wait: another try would only wait again.
            if (held)
                break;
            // Closed before the pause, so that no descriptor is held while sleeping; the next try
            // opens the queue afresh.
            fd.reset();
            tarv::Pause(std::chrono::seconds(1));
            continue;
        }
        if (write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            TARV_LOG(LOG_ERR, "%m: failed to write %s", line.c_str());
            flock(fd.get(), LOCK_UN);
            return -1;
        }
        // Unlocked before the wake-up, so that the signalled indexer does not run into this lock.
        if (flock(fd.get(), LOCK_UN) != 0)
            TARV_LOG(LOG_ERR, "failed to unlock: %m");
        WakeUp();
        return 0;
    }
    // This line was not queued, but lines queued earlier may still be waiting for the indexer.
    WakeUp();
    return -1;
}

}  // namespace

int IndexIndexQueueAppend(const char *szPath, const char *szPath2, int op, const char *szPrefix, int prefixFlag)
{
    return tarv::OrOutOfMemory(-1, [&] { return Append(szPath, szPath2, op, szPrefix, prefixFlag); });
}
