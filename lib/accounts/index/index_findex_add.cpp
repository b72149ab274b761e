#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/fd.h"
#include "common/guard.h"
#include "common/log.h"
#include "file/lock_within.h"
#include "file/open_folder.h"
#include "index/share_hooks.h"
#include "index_internal.h"
#include "platform/pause.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/index.h"

namespace {

using tarv::index::kFindexLineMax;
using tarv::index::TextAfter;

constexpr int kOpenTries = 16;
// Anyone who can open the queue can hold its lock: a caller waits this long, then gives
// up the line.
constexpr std::chrono::seconds kLockWait(5);

// One side of a change: the absolute path, its share and whether it lies in the share's
// recycle bin.
struct Place {
    std::string abs;
    std::string sharePath;
    bool indexed = false;
    bool recycle = false;
};

bool Locate(const char *path, Place *place)
{
    tarv::MallocPtr<char> abs(IndexFindexAbsPathGet(path));
    if (!abs || FindexIsIndexablePath(abs.get()) != 1) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return false;
    }
    tarv::index::PathShare share;
    if (!tarv::index::ShareOfPath(abs.get(), &share)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return false;
    }
    place->abs = abs.get();
    place->sharePath = share.path;
    place->indexed = share.fileIndexed;
    place->recycle = IndexFindexIsRecyclePath(share.path.c_str(), abs.get()) == 1;
    return true;
}

std::string Relative(const Place &p) { return TextAfter(p.abs, p.sharePath.size()); }

// The queue or its working copy holds a whole line "R:" (case ignored). Both lie in a
// folder anyone may write: links are not followed.
bool RebuildQueued(const std::string &queue)
{
    for (const std::string &file : {queue + ".tmp", queue}) {
        tarv::UniqueFd fd(open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st{};
        if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        tarv::FilePtr fp(fdopen(fd.release(), "r"));
        if (!fp)
            continue;
        char *line = nullptr;
        size_t cap = 0;
        ssize_t n;
        bool found = false;
        while (!found && (n = getline(&line, &cap, fp.get())) >= 0) {
            while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
                line[--n] = '\0';
            found = strcasecmp(line, "R:") == 0;
        }
        free(line);
        if (found)
            return true;
    }
    return false;
}

// The queue, opened for appending: a regular file, never through a link, in its folder
// as reached one component at a time without one ("@eaDir" is anyone's to write).
tarv::UniqueFd OpenQueue(const std::string &queue)
{
    const size_t slash = queue.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "." : queue.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? queue : queue.substr(slash + 1);
    const int base = O_RDWR | O_APPEND | O_SYNC | O_NOFOLLOW | O_CLOEXEC;
    int flags = base;
    for (int tries = 0; tries < kOpenTries;) {
        // A folder that cannot be reached counts as the queue failing to open.
        tarv::UniqueFd folder(tarv::file::OpenFolderNoFollow(AT_FDCWD, folderPath));
        tarv::UniqueFd fd(folder ? openat(folder.get(), name.c_str(), flags, 0777) : -1);
        if (fd) {
            struct stat st{};
            if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
                TARV_LOG(LOG_ERR, "Failed to open %s (%s).", queue.c_str(), "not a regular file");
                return {};
            }
            return fd;
        }
        const int err = errno;
        if ((flags & O_CREAT) == 0 && err == ENOENT) {
            flags = base | O_CREAT | O_EXCL;
            continue;
        }
        if ((flags & O_CREAT) != 0 && err == EEXIST) {
            // Made meanwhile (or a link planted there, which the next open refuses).
            flags = base;
            ++tries;
            continue;
        }
        if ((flags & O_CREAT) != 0 || err == EACCES) {
            TARV_LOG(LOG_ERR, "Failed to open %s (%s).", queue.c_str(), strerror(err));
            ++tries;
            tarv::Pause(std::chrono::seconds(1));
            continue;
        }
        TARV_LOG(LOG_ERR, "Failed to open %s (%s).", queue.c_str(), strerror(err));
        return {};
    }
    return {};
}

std::string LineOf(int op, const std::string &p1, const std::string &p2)
{
    switch (op) {
    case TARV_FINDEX_ADD_FILE: return "a:" + p1 + "\n";
    case TARV_FINDEX_DELETE_FILE: return "d:" + p1 + "\n";
    case TARV_FINDEX_ADD_DIR: return "A:" + p1 + "\n";
    case TARV_FINDEX_RENAME: return "N:" + p1 + ":" + p2 + "\n";
    case TARV_FINDEX_UPDATE: return "U:" + p1 + "\n";
    case TARV_FINDEX_DELETE_DIR: return "D:" + p1 + "\n";
    case TARV_FINDEX_REBUILD: return "R:\n";
    default: return {};
    }
}

void Queue(const std::string &sharePath, int op, const std::string &p1, const std::string &p2)
{
    char queue[4096];
    if (EAPath(0, sharePath.c_str(), TARV_FINDEX_QUEUE_NAME, queue, sizeof queue) != 0 || queue[0] == '\0')
        return;
    if (op == TARV_FINDEX_REBUILD && RebuildQueued(queue))
        return;
    const std::string line = LineOf(op, p1, p2);
    if (line.size() >= kFindexLineMax) {
        TARV_LOG(LOG_ERR, "The queue line for %s does not fit, not queued", p1.c_str());
        return;
    }
    tarv::UniqueFd fd = OpenQueue(queue);
    if (!fd)
        return;
    if (tarv::file::LockWithin(fd.get(), LOCK_EX, kLockWait) != 0) {
        TARV_LOG(LOG_ERR, "Failed to lock file. (%s)", strerror(errno));
        return;
    }
    if (!line.empty() && write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        TARV_LOG(LOG_ERR, "Failed to write data. (%s)", strerror(errno));
    if (flock(fd.get(), LOCK_UN) != 0)
        TARV_LOG(LOG_ERR, "Failed to unlock file. (%s)", strerror(errno));
}

void Add(const char *szPath, const char *szPath2, int op)
{
    TARVIndexSupportInit();
    if (IndexSupportFileIndexGet() != 1) {
        TLIBC_ERR_SET(TLIB_ERR_FINDEX_UNSUPPORTED);
        return;
    }
    if (szPath == nullptr || (op == TARV_FINDEX_RENAME && szPath2 == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return;
    }
    if (!tarv::index::QueueablePath(szPath) || (op == TARV_FINDEX_RENAME && !tarv::index::QueueablePath(szPath2))) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return;
    }
    Place now;
    if (!Locate(szPath, &now))
        return;
    if (op != TARV_FINDEX_RENAME) {
        if (!now.indexed) {
            TLIBC_ERR_SET(TLIB_ERR_FINDEX_OFF);
            return;
        }
        // Paths in a recycle bin are not indexed.
        if (now.recycle) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return;
        }
        Queue(now.sharePath, op, Relative(now), {});
        return;
    }
    Place before;
    if (!Locate(szPath2, &before))
        return;
    if (now.recycle && before.recycle) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return;
    }
    if (!now.indexed && !before.indexed) {
        TLIBC_ERR_SET(TLIB_ERR_FINDEX_OFF);
        return;
    }
    const bool sameShare = now.sharePath == before.sharePath;
    if (sameShare && !now.recycle && !before.recycle) {
        Queue(now.sharePath, TARV_FINDEX_RENAME, Relative(now), Relative(before));
        return;
    }
    // Into a recycle bin or out of the old share: the old path leaves its share's index.
    if (!before.recycle && before.indexed)
        Queue(before.sharePath, TARV_FINDEX_DELETE_DIR, Relative(before), {});
    // Out of a recycle bin or into a new share: the new path enters its share's index.
    if (!now.recycle && now.indexed)
        Queue(now.sharePath, TARV_FINDEX_ADD_DIR, Relative(now), {});
}

}  // namespace

void TARVIndexFindexAdd(const char *szPath, const char *szPath2, int op)
{
    tarv::OrOutOfMemory(0, [&] {
        Add(szPath, szPath2, op);
        return 0;
    });
}
