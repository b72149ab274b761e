// Snapshot-origin devices over volumes, their boot-time cleanup and the switch for all
// volumes.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/fd.h"
#include "common/log.h"
#include "common/shell_quote.h"
#include "proc/run.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/space_snapshot_origin.h"
#include "tarv/str.h"
#include "tarv/virtual_space.h"

namespace {

constexpr char kNull[] = "/dev/null";
// Two minutes for one shell command, so a hanging dmsetup cannot block the caller for ever.
constexpr int kCommandTimeoutMs = 2 * 60 * 1000;
// The shell finds dmsetup and rm here, whatever the caller's environment says.
const std::vector<std::string> kShellEnv = {"PATH=/sbin:/bin:/usr/sbin:/usr/bin"};

// N of "/volume<N>", or 0.
int VolumeNumber(const char *refPath)
{
    int n = 0;
    // Text after the number is ignored, so "/volume3/share" also gives 3. "/volume0" and
    // "/volumeUSB1" give 0, which callers treat as no volume.
    if (refPath == nullptr || sscanf(refPath, "/volume%d", &n) != 1 || n <= 0)
        return 0;
    return n;
}

// The command's wait status judged as the platform's system() would be: only a normal
// exit with status 0 is success.
tarv::proc::RunResult ShellRunResult(const std::string &command)
{
    // Running out of memory while the command is prepared ends in a default-made result instead of
    // an exception.
    return tarv::OrOutOfMemory(tarv::proc::RunResult{}, [&] {
        tarv::proc::RunSpec spec;
        spec.argv = {"/bin/sh", "-c", command};
        spec.env = &kShellEnv;
        spec.timeoutMs = kCommandTimeoutMs;
        return tarv::proc::Run(spec);
    });
}

bool ShellRun(const std::string &command) { return ShellRunResult(command).Succeeded(); }

bool IsBlockDevice(const char *path)
{
    // stat follows symbolic links, so a "/dev/mapper" entry that links to the real node counts as
    // a block device.
    struct stat st{};
    return path != nullptr && path[0] != '\0' && stat(path, &st) == 0 && S_ISBLK(st.st_mode);
}

// The table line's command: the device is outside text (a space record, the layer map in
// "/tmp") and reaches the shell only quoted.
std::string TableCommand(uint64_t sectors, const char *dev, const char *verb, const char *name)
{
    // The table maps sectors 0 up to the given count onto the device, and dmsetup reads it from
    // its standard input. A pipeline reports the status of its last command, so the result is that
    // of dmsetup and not of echo. The name needs no quoting because it is built from a number.
    return "echo 0 " + std::to_string(sectors) + " snapshot-origin " + tarv::ShellQuote(dev) + " | dmsetup " + verb +
           " " + name + " 2>&1 > " + kNull;
}

}  // namespace

char *SnapshotOriginNameGet(const char *szRefPath)
{
    const int n = VolumeNumber(szRefPath);
    // "/volume2" gives "vol2-origin". The string is allocated and goes back through
    // SnapshotOriginNameFree.
    return n > 0 ? TLIBCStrGet("vol%d-origin", n) : nullptr;
}

void SnapshotOriginNameFree(char *szName) { TLIBCStrFree(szName); }

char *SnapshotOriginDevPathGet(const char *szRefPath)
{
    // The name is needed just to build the path and is released on return; the path belongs to the
    // caller.
    tarv::StrOwner name(SnapshotOriginNameGet(szRefPath));
    return name != nullptr ? TLIBCStrGet("/dev/mapper/%s", name.get()) : nullptr;
}

void SnapshotOriginDevPathFree(char *szDevPath) { TLIBCStrFree(szDevPath); }

uint64_t SnapshotOriginDevSectorsGet(const char *szDevPath)
{
    if (szDevPath == nullptr)
        return 0;
    tarv::UniqueFd fd(open(szDevPath, O_RDONLY | O_CLOEXEC));
    if (!fd)
        return 0;
    uint64_t bytes = 0;
    // Device-mapper tables count in units of 512 bytes whatever the disk's own sector size, so 1
    // GiB gives 2097152.
    if (ioctl(fd.get(), BLKGETSIZE64, &bytes) == 0 && bytes != 0)
        return bytes / 512;
    unsigned long sectors = 0;
    // The older request already answers in 512-byte units and needs no division.
    if (ioctl(fd.get(), BLKGETSIZE, &sectors) == 0)
        return sectors;
    return 0;
}

int TARVSpaceSnapshotOriginCreate(const char *szDevPath, const char *szRefPath, char *buf, int size)
{
    if (szDevPath == nullptr || szRefPath == nullptr || buf == nullptr || size <= 0) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::StrOwner name(SnapshotOriginNameGet(szRefPath));
    tarv::StrOwner path(SnapshotOriginDevPathGet(szRefPath));
    if (name == nullptr || path == nullptr) {
        TARV_LOG(LOG_ERR, "Can't parse Volume %s", szRefPath);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Device-mapper refuses a table of no length; nothing is run for one.
    const uint64_t sectors = SnapshotOriginDevSectorsGet(szDevPath);
    if (sectors == 0) {
        TARV_LOG(LOG_ERR, "Failed to get size of [%s]", szDevPath);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Checked before the command runs, or a device would be left behind whose path the caller
    // never learns. "/dev/mapper/vol1-origin" has 23 characters and needs a size of at least 24.
    if (strlen(path.get()) >= static_cast<size_t>(size)) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    const std::string command = TableCommand(sectors, szDevPath, "create", name.get());
    if (!ShellRun(command)) {
        TARV_LOG(LOG_ERR, "Creating snapshot-origin of [%s] is failed\n", command.c_str());
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return -1;
    }
    // The buffer is written only once the device exists; after a failure it holds what the caller
    // had in it.
    snprintf(buf, static_cast<size_t>(size), "%s", path.get());
    return 0;
}

int TARVSpaceSnapshotOriginCreateForSpace(SPACE_INFO *space, const char *szDevPath)
{
    if (space == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A path that names no device (a stale one from the layer map after a reboot) is no
    // origin device: it is made again.
    if (IsBlockDevice(space->szSnapOrgDev))
        return 0;
    // The path is built in a local buffer of the same size, so a failed creation leaves the record
    // as it was.
    char dev[sizeof(space->szSnapOrgDev)] = "";
    if (TARVSpaceSnapshotOriginCreate(szDevPath, space->szRefPath, dev, sizeof(dev)) != 0)
        return -1;
    memcpy(space->szSnapOrgDev, dev, sizeof(space->szSnapOrgDev));
    return 0;
}

int TARVSpaceSnapshotOriginUpdate(SPACE_INFO *space, const char *szDevPath)
{
    // A space without an origin device has nothing to update, which counts as success.
    if (space == nullptr || szDevPath == nullptr || space->szSnapOrgDev[0] == '\0')
        return 0;
    tarv::StrOwner name(SnapshotOriginNameGet(space->szRefPath));
    if (name == nullptr) {
        TARV_LOG(LOG_ERR, "Can't parse Volume %s\n", space->szRefPath);
        return -1;
    }
    // Taken from the underlying device, so a volume that was enlarged gets a table of its new
    // length.
    const uint64_t sectors = SnapshotOriginDevSectorsGet(szDevPath);
    if (sectors == 0) {
        TARV_LOG(LOG_ERR, "Failed to get size of [%s]", szDevPath);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        // The three commands depend on their order: reload places the new table beside the live
        // one, suspend holds back new writes, and resume puts the new table into use.
        const std::string reload = TableCommand(sectors, szDevPath, "reload", name.get());
        const std::string suspend = std::string("dmsetup suspend ") + name.get() + "  2>&1 > " + kNull;
        const std::string resume = std::string("dmsetup resume ") + name.get() + "  2>&1 > " + kNull;
        auto failed = [&](const std::string &command) {
            TARV_LOG(LOG_ERR, "Update size of snapshot-origin of %s fail\n", szDevPath);
            TARV_LOG(LOG_ERR, " in executing: %s\n", command.c_str());
            return -1;
        };
        // Nothing has been suspended yet, so the device goes on working with its old table.
        if (!ShellRun(reload))
            return failed(reload);
        // A suspend that was started may have taken effect however it ended (failed, or
        // stopped at its time limit): the device is resumed in every case, or every write
        // to the volume would wait for ever. A failed suspend still fails the update.
        const tarv::proc::RunResult suspended = ShellRunResult(suspend);
        // Remembers a failed suspend while the resume still runs; a successful resume does not
        // clear it.
        int rc = 0;
        if (!suspended.Succeeded())
            rc = failed(suspend);
        // The suspend never ran, so the device is still active and needs no resume.
        if (suspended.end == tarv::proc::RunEnd::kNotStarted)
            return rc;
        if (!ShellRun(resume))
            rc = failed(resume);
        return rc;
    });
}

int SnapshotOriginDevRemove(const char *szRefPath, const char *szDevPath)
{
    if (szRefPath == nullptr || szDevPath == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    tarv::StrOwner name(SnapshotOriginNameGet(szRefPath));
    if (name == nullptr) {
        TARV_LOG(LOG_ERR, "Can't parse Volume %s\n", szRefPath);
        return -1;
    }
    tarv::StrOwner path(SnapshotOriginDevPathGet(szRefPath));
    // The name to remove comes from the volume, not from the given path. If the two disagree, the
    // record belongs to another device and nothing is removed.
    if (path != nullptr && strcmp(path.get(), szDevPath) != 0)
        return -1;
    return ShellRun(std::string("dmsetup remove ") + name.get() + "  2>&1 > " + kNull) ? 0 : -1;
}

int TARVSpaceSnapshotOriginRemove(SPACE_INFO *space)
{
    // No recorded device means there is nothing to remove, so repeating a successful removal also
    // returns 0.
    if (space == nullptr || space->szSnapOrgDev[0] == '\0')
        return 0;
    if (SnapshotOriginDevRemove(space->szRefPath, space->szSnapOrgDev) != 0) {
        TARV_LOG(LOG_ERR, "Deleting snapshot-origin of %s fail\n", space->szRefPath);
        return -1;
    }
    // Cleared only after the removal succeeded; until then the path stays in the record and the
    // removal can be tried again.
    memset(space->szSnapOrgDev, 0, sizeof(space->szSnapOrgDev));
    return 0;
}

int TARVSpaceSnapshotOriginInfoFill(SPACE_INFO *list)
{
    if (list == nullptr)
        return -1;
    for (SPACE_INFO *s = list; s != nullptr; s = s->next) {
        if (s->spaceType != SPACE_TYPE_VOLUME)
            continue;
        tarv::StrOwner path(SnapshotOriginDevPathGet(s->szRefPath));
        // The record is filled only when the device really exists. Other volumes keep whatever the
        // field held before.
        if (path != nullptr && IsBlockDevice(path.get()))
            snprintf(s->szSnapOrgDev, sizeof(s->szSnapOrgDev), "%s", path.get());
    }
    return 0;
}

// Returns 0 on every path, so a failed cleanup does not stop the caller. The marker limits the
// cleanup to one successful run for as long as it exists.
int SnapshotOriginModuleInit(void)
{
    // The marker lies in world-writable "/tmp": only root's own regular file counts, and
    // anything else there is removed rather than followed.
    struct stat st{};
    // lstat looks at the entry itself, so a symbolic link is not mistaken for the file it points
    // to.
    if (lstat(SNAPSHOT_ORIGIN_INIT_MARKER, &st) == 0) {
        if (S_ISREG(st.st_mode) && st.st_uid == 0)
            return 0;
        if (unlink(SNAPSHOT_ORIGIN_INIT_MARKER) != 0) {
            TARV_LOG(LOG_ERR, "Failed to remove %s, errno=%m", SNAPSHOT_ORIGIN_INIT_MARKER);
            return 0;
        }
    } else if (errno != ENOENT) {
        return 0;
    }
    // The shell expands the pattern, which covers names such as "vol1-origin". The marker is made
    // after this step, so a cleanup that failed is tried again on the next call.
    if (!ShellRun("rm -rf /dev/mapper/vol*-origin"))
        return 0;
    // O_EXCL makes the open fail if something has appeared at the name since the check, instead of
    // writing to it.
    tarv::UniqueFd fd(open(SNAPSHOT_ORIGIN_INIT_MARKER, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd)
        TARV_LOG(LOG_ERR, "Failed to create %s, errno=%m", SNAPSHOT_ORIGIN_INIT_MARKER);
    return 0;
}

int TARVSpaceSnapshotOriginLayerCreate(SPACE_INFO *space)
{
    if (space == nullptr)
        return -1;
    // The device is made through the virtual-space layer functions and not by a direct call of the
    // create functions above.
    if (TARVVirtualSpaceCreate(space, VSPACE_LAYER_SNAPSHOT_ORG, nullptr, nullptr, 0) != 0) {
        TARV_LOG(LOG_ERR, "failed to create snapshot-origin on [%s] [0x%04X %s:%d]", space->szRefPath,
                 TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int TARVSpaceSnapshotOriginLayerDelete(SPACE_INFO *space)
{
    if (space == nullptr)
        return -1;
    if (TARVVirtualSpaceDelete(space, VSPACE_LAYER_SNAPSHOT_ORG, nullptr, 0) != 0) {
        TARV_LOG(LOG_ERR, "failed to delete snapshot_origin on [%s] [0x%04X %s:%d]", space->szRefPath,
                 TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

// Writes the setting first, then adds the layer to each volume. If the setting, the enumeration or
// all of the volumes fail, the setting is put to "no" and -1 is returned.
int TARVSpaceSnapshotOriginEnable(void)
{
    int succeeded = 0;
    int failed = 0;
    bool ok = true;
    if (TLIBCINFOSetKeyValue(SNAPSHOT_ORIGIN_ENABLE_KEY, "yes") != 0) {
        TARV_LOG(LOG_ERR, "failed to set key value [%s] to yes", SNAPSHOT_ORIGIN_ENABLE_KEY);
        ok = false;
    }
    SPACE_INFO *volumes = nullptr;
    if (ok && TARVSpaceInfoEnumAll(SPACE_TYPE_VOLUME, &volumes) < 0) {
        TARV_LOG(LOG_ERR, "Space enumeration fail\n");
        ok = false;
    }
    if (ok) {
        for (SPACE_INFO *s = volumes; s != nullptr; s = s->next) {
            // One volume's failure does not stop the loop; the two counters decide the outcome
            // afterwards.
            if (TARVSpaceSnapshotOriginLayerCreate(s) == 0)
                ++succeeded;
            else
                ++failed;
        }
    }
    // Reached on failure too, when the list may still be null because no enumeration took place.
    TARVSpaceInfoListFree(volumes);
    // Having no volumes at all is success, and so is one success beside two failures. No success
    // and one failure is not.
    if (ok && (failed == 0 || succeeded > 0))
        return 0;
    if (TLIBCINFOSetKeyValue(SNAPSHOT_ORIGIN_ENABLE_KEY, "no") != 0)
        TARV_LOG(LOG_ERR, "failed to set key value [%s] to no", SNAPSHOT_ORIGIN_ENABLE_KEY);
    return -1;
}

// Only a failed enumeration gives -1; the result is 0 even when some layers could not be removed.
int TARVSpaceSnapshotOriginDisable(void)
{
    SPACE_INFO *volumes = nullptr;
    if (TARVSpaceInfoEnumAll(SPACE_TYPE_VOLUME, &volumes) < 0) {
        TARV_LOG(LOG_ERR, "Space enumeration fail\n");
        return -1;
    }
    // Each volume's failure is logged by the layer removal; the next one follows.
    for (SPACE_INFO *s = volumes; s != nullptr; s = s->next)
        TARVSpaceSnapshotOriginLayerDelete(s);
    TARVSpaceInfoListFree(volumes);
    return 0;
}
