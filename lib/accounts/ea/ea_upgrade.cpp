#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/guard.h"
#include "common/fd.h"
#include "common/log.h"
#include "ea_internal.h"
#include "file/walk.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/file_stat.h"
#include "tarv/platform.h"

namespace {

constexpr char kEaStream[] = "TarvEAStream";
constexpr char kResource[] = "TarvResource";
constexpr char kOldResource[] = "TARV:Resource";
constexpr uint32_t kAdVersion2 = 0x00020000;
constexpr uint32_t kFinderInfoId = 9;
constexpr uint32_t kAfpFileInfoId = 14;

// The data file's folder and its "@eaDir", reached without a link on the way: the old
// metadata, the side file and the new streams are all reached through them, so a folder a
// user swaps for a link meanwhile leads nowhere else.
struct Place {
    tarv::UniqueFd dir, ea;
    std::string base;

    bool Reach(const char *path)
    {
        dir.reset(tarv::file::OpenParentNoFollow(path, &base));
        if (dir)
            ea.reset(tarv::file::OpenFolderAt(dir.get(), "@eaDir"));
        return static_cast<bool>(dir);
    }
    // "@eaDir" once it has been made.
    bool ReachEa()
    {
        if (!ea && dir)
            ea.reset(tarv::file::OpenFolderAt(dir.get(), "@eaDir"));
        return static_cast<bool>(ea);
    }
};

// The last component of a stream path (the stream path's rule may shorten the file's name).
std::string LastOf(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

bool ExistsAt(int dirFd, const std::string &name)
{
    struct stat st{};
    return dirFd >= 0 && fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Removes the emptied folder name from dirFd: 0, or -1 when it failed for another reason
// than holding something or being gone.
int RemoveEmptied(int dirFd, const std::string &name)
{
    if (dirFd < 0 || unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0)
        return 0;
    return errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT || errno == ENOTDIR ? 0 : -1;
}

// Old attribute files: plain names, not the platform's own ("TARV...") nor named forks.
bool IsOldAttribute(const char *name) { return strncmp(name, "TARV", 4) != 0 && strchr(name, ':') == nullptr; }

// The newest modification time of the old attribute files (only regular files count:
// nothing else is converted); zero when there are none. Times are whole seconds, so a side
// file written within the same second as an old file counts as new as it.
time_t NewestOldFile(int dirFd)
{
    time_t newest = 0;
    tarv::DirPtr scan = dirFd < 0 ? nullptr : tarv::file::ScanFolder(dirFd);
    if (!scan)
        return newest;
    while (const char *entry = EAUpgradeNextDirEntry(scan.get())) {
        struct stat st{};
        if (!IsOldAttribute(entry) || fstatat(dirFd, entry, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (st.st_mtime > newest)
            newest = st.st_mtime;
    }
    return newest;
}

// Writes every old attribute file into the stream and unlinks the ones written.
void ConvertOldFiles(const char *path, int dirFd, TARVEASTREAM *stream)
{
    tarv::DirPtr scan = tarv::file::ScanFolder(dirFd);
    if (!scan)
        return;
    std::vector<unsigned char> buffer;
    while (const char *entry = EAUpgradeNextDirEntry(scan.get())) {
        if (!IsOldAttribute(entry))
            continue;
        char oldPath[4096];
        if (EAPath(0, path, entry, oldPath, sizeof oldPath) != 0) {
            TARV_LOG(LOG_ERR, "cannot EAPath[%s][%s] TarvErr=[0x%04X %s:%d]", path, entry, TLIBC_ERR_ARGS);
            continue;
        }
        // A link or anything but a regular file is skipped and left; its target is never read.
        tarv::UniqueFd fd(openat(dirFd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st{};
        if (fd.get() < 0) {
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            continue;
        }
        if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
            continue;
        }
        const size_t size = static_cast<size_t>(st.st_size);
        if (size > UINT32_MAX) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            continue;
        }
        try {
            if (buffer.size() < size)
                buffer.resize(size);
        } catch (const std::bad_alloc &) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            continue;
        }
        if (size > 0 && !EasReadAt(fd.get(), buffer.data(), size, 0)) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            continue;
        }
        if (TARVEASWrite(stream, entry, buffer.data(), static_cast<uint32_t>(size), 0, TARV_EAS_REPLACE) < 0) {
            TARV_LOG(LOG_ERR, "TARVEASWrite error, TarvErr=[0x%04X %s:%d]", TLIBC_ERR_ARGS);
            continue;
        }
        (void)unlinkat(dirFd, entry, 0);
    }
}

int UpgradeEaStream(const char *path)
{
    char newPath[4096], oldDir[4096];
    if (EAPath(1, path, kEaStream, newPath, sizeof newPath) != 0 || TARVEADirPath(0, path, oldDir, sizeof oldDir) != 0)
        return -1;
    Place at;
    (void)at.Reach(path);
    const std::string newName = LastOf(newPath);
    if (ExistsAt(at.ea.get(), newName))
        return TARV_EA_UPGRADE_EXISTS;

    // From here on the old folder is removed when it ended up empty.
    tarv::UniqueFd dirFd(at.ea ? tarv::file::OpenFolderAt(at.ea.get(), at.base.c_str()) : -1);
    const auto finish = [&](int result) {
        dirFd.reset();
        if (RemoveEmptied(at.ea.get(), at.base) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_REMOVE);
            return -1;
        }
        return result;
    };

    const time_t oldTime = NewestOldFile(dirFd.get());
    char adPath[4096];
    if (TARVEAADPath(path, adPath, sizeof adPath) != 0)
        return finish(TLIBCErrGet() == TLIB_ERR_NAME_TOO_LONG ? TARV_EA_UPGRADE_DONE : -1);
    const std::string adName = "._" + at.base;
    time_t adTime = 0;
    struct stat adSt{};
    if (at.dir && fstatat(at.dir.get(), adName.c_str(), &adSt, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(adSt.st_mode) &&
        TARVEACheckADFile(adPath) == TARV_EA_AD_VALID)
        adTime = adSt.st_mtime;

    if (oldTime == 0 && adTime == 0)
        return finish(TARV_EA_UPGRADE_NOTHING);

    if (adTime >= oldTime) {
        // The side file is as new as the old files or newer: it becomes the stream as it is.
        char eaDir[4096];
        if (TARVEADirPath(1, path, eaDir, sizeof eaDir) != 0 || TARVEAMkdir(0, eaDir) != 0)
            return finish(-1);
        if (!at.ReachEa() || tarv::file::MoveAt(at.dir.get(), adName.c_str(), at.ea.get(), newName.c_str()) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_RENAME);
            return finish(-1);
        }
        return finish(TARV_EA_UPGRADE_DONE);
    }

    // Old files exist, so "@eaDir" does: the new stream is made there, never through a link.
    tarv::UniqueFd fd(at.ea ? openat(at.ea.get(), newName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0777)
                            : -1);
    if (fd.get() < 0) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return finish(-1);
    }
    TARVEASTREAM *stream = TARVEASOpen(fd.get(), TARV_EAS_LOCK_WRITE);
    if (stream == nullptr)
        return finish(-1);
    ConvertOldFiles(path, dirFd.get(), stream);
    // The lock goes with the stream, before its descriptor is closed.
    (void)TARVEASClose(stream);
    fd.reset();
    return finish(TARV_EA_UPGRADE_DONE);
}

// Hidden and read-only marks of an old resource file (an AppleDouble version 2 file);
// false with the error record set when they cannot be read.
bool ReadResourceMarks(int fd, bool *hidden, bool *readOnly)
{
    unsigned char head[26];
    if (!EasReadAt(fd, head, sizeof head, 0)) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return false;
    }
    if (EasGet32(head + 4) != kAdVersion2) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return false;
    }
    const uint16_t count = EasGet16(head + 24);
    std::vector<unsigned char> descs(size_t{count} * 12);
    if (count > 0 && !EasReadAt(fd, descs.data(), descs.size(), sizeof head)) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return false;
    }
    int64_t finderFlags = -1, afpAttrs = -1;
    for (uint16_t i = 0; i < count; ++i) {
        const uint32_t id = EasGet32(&descs[i * 12u]);
        const uint32_t offset = EasGet32(&descs[i * 12u + 4]);
        if (id == kFinderInfoId)
            finderFlags = int64_t{offset} + 8;
        else if (id == kAfpFileInfoId)
            afpAttrs = int64_t{offset} + 2;
    }
    if (finderFlags < 0 && afpAttrs < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return false;
    }
    unsigned char word[2];
    if (afpAttrs >= 0) {
        if (!EasReadAt(fd, word, sizeof word, static_cast<uint64_t>(afpAttrs))) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return false;
        }
        *hidden = (EasGet16(word) & 0x0001) != 0;
        *readOnly = (EasGet16(word) & 0x0020) != 0;
    }
    if (finderFlags >= 0) {
        if (!EasReadAt(fd, word, sizeof word, static_cast<uint64_t>(finderFlags))) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return false;
        }
        if (EasGet16(word) & 0x4000)
            *hidden = true;
    }
    return true;
}

// Carries the marks over to the data file itself, reached from its folder without a link
// on the way: a data file that is a link, or a folder swapped for one, leaves what the link
// points at alone, and so does a file of several links (its other names may be anyone's).
void ApplyResourceMarks(const Place &at, bool hidden, bool readOnly)
{
    struct stat plain{};
    tarv::UniqueFd data(at.dir ? tarv::file::OpenFileAt(at.dir.get(), at.base.c_str(), O_RDONLY | O_NONBLOCK, 0, &plain)
                               : -1);
    if (data.get() < 0 || plain.st_nlink != 1)
        return;
    TARVSTAT st{};
    if (TLIBCFileFStat(data.get(), TARVST_STAT_BASIC | TARVST_STAT_ATTR, &st) != 0)
        return;
    if ((st.st.st_mode & 0222) == 0)
        readOnly = true;
    if (st.attr & TARVST_ATTR_HIDDEN)
        hidden = true;
    const mode_t mode = st.st.st_mode & 07777;
    (void)fchmod(data.get(), readOnly ? (mode & ~mode_t{0222}) : (mode | 0222));
    // The platform's call takes a path: this one names the file held.
    char self[32];
    snprintf(self, sizeof self, "/proc/self/fd/%d", data.get());
    (void)TARVPlatformGet()->fileDosAttrPathSet(self, hidden ? TARV_EA_DOSATTR_HIDDEN : TARV_EA_DOSATTR_SHOWN);
}

int UpgradeResource(const char *path)
{
    char oldRes[4096], newRes[4096];
    if (EAPath(0, path, kOldResource, oldRes, sizeof oldRes) != 0 ||
        EAPath(1, path, kResource, newRes, sizeof newRes) != 0)
        return -1;
    Place at;
    (void)at.Reach(path);
    const std::string newName = LastOf(newRes);
    if (ExistsAt(at.ea.get(), newName))
        return TARV_EA_UPGRADE_EXISTS;
    tarv::UniqueFd oldDir(at.ea ? tarv::file::OpenFolderAt(at.ea.get(), at.base.c_str()) : -1);
    if (!ExistsAt(oldDir.get(), kOldResource))
        return TARV_EA_UPGRADE_NOTHING;
    if (tarv::file::MoveAt(oldDir.get(), kOldResource, at.ea.get(), newName.c_str()) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_RENAME);
        return -1;
    }
    oldDir.reset();
    {
        struct stat st{};
        tarv::UniqueFd fd(tarv::file::OpenFileAt(at.ea.get(), newName.c_str(), O_RDONLY | O_NONBLOCK, 0, &st));
        bool hidden = false, readOnly = false;
        if (fd.get() < 0)
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
        else if (ReadResourceMarks(fd.get(), &hidden, &readOnly))
            ApplyResourceMarks(at, hidden, readOnly);
    }
    if (RemoveEmptied(at.ea.get(), at.base) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_REMOVE);
        return -1;
    }
    return TARV_EA_UPGRADE_DONE;
}

int UpgradeOtherFork(const char *path, const char *stream)
{
    char oldPath[4096];
    if (EAPath(0, path, stream, oldPath, sizeof oldPath) != 0)
        return -1;
    std::string newName(stream);
    if (const auto colon = newName.rfind(':'); colon != std::string::npos)
        newName[colon] = '@';
    Place at;
    (void)at.Reach(path);
    tarv::UniqueFd oldDir(at.ea ? tarv::file::OpenFolderAt(at.ea.get(), at.base.c_str()) : -1);
    if (ExistsAt(oldDir.get(), newName))
        return TARV_EA_UPGRADE_EXISTS;
    if (!ExistsAt(oldDir.get(), stream))
        return TARV_EA_UPGRADE_NOTHING;
    // Moved within the old folder, reached without a link, as "mv" did.
    if (tarv::file::MoveAt(oldDir.get(), stream, oldDir.get(), newName.c_str()) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return -1;
    }
    return TARV_EA_UPGRADE_DONE;
}

}  // namespace

int TARVEAUpgrade(const char *szPath, const char *szStream)
{
    if (szPath == nullptr || szStream == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        if (strcmp(szStream, kEaStream) == 0)
            return UpgradeEaStream(szPath);
        if (strcmp(szStream, kResource) == 0)
            return UpgradeResource(szPath);
        if (strncmp(szStream, "TARV", 4) == 0)
            return UpgradeOtherFork(szPath, szStream);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    });
}
