#include <poll.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "common/fd.h"
#include "common/shell_quote.h"
#include "stage/stage_internal.h"
#include "tarv/error.h"
#include "tarv/proc.h"
#include "updater/config_update.h"
#include "updater/updater.h"

namespace updt {

int ExtractProgressValue(int64_t sizeBytes, int64_t extractKB)
{
    // Without an extract size there is nothing to measure against.
    if (extractKB <= 0 || sizeBytes < 0)
        return 0;
    // 0.7 of the percentage in whole numbers: in floating point 0.7 x 100 falls just
    // short of 70.
    int64_t percent = sizeBytes / 1024 * 100 / extractKB;
    int64_t value = percent / 10 * 7 + percent % 10 * 7 / 10;
    return value >= INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace updt

namespace {

constexpr char kArchive[] = "hda1.tgz";
constexpr char kPackages[] = "packages";
constexpr char kIndexdb[] = "indexdb.tgz";
constexpr char kTar[] = "TarvUpgrade.tar";
constexpr char kTarGz[] = "TarvUpgrade.tar.gz";
constexpr char kStagedPackages[] = "TarvUpgradePackages";
constexpr char kStagedIndexdb[] = "TarvUpgradeIndexdb.tgz";

constexpr int64_t kMarginKB = 10240;
constexpr size_t kCommandSize = 4096;
constexpr int kExtractProgressEnd = 70;

std::string InPatch(const char *name) { return std::string(g_szUpdtPatchDir) + "/" + name; }
std::string OnVolume(const char *name) { return std::string(g_szUpdtVolume) + "/" + name; }

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Runs a shell command line of the staging; false when it failed or did not fit.
bool Execute(const std::string &command)
{
    if (command.size() >= kCommandSize || UPDTExecute(command.c_str()) != 0) {
        syslog(LOG_ERR, "%s:%d UPDTExecute(%s) fail.", __FILE_NAME__, __LINE__, command.c_str());
        return false;
    }
    return true;
}

std::string MoveCommand(const std::string &from, const std::string &to)
{
    return "/bin/mv -f " + tarv::ShellQuote(from) + " " + tarv::ShellQuote(to);
}

bool RemoveTree(const std::string &path)
{
    if (!Exists(path))
        return true;
    if (TLIBCExec("/bin/rm", "-rf", path.c_str(), nullptr, nullptr) != 0 || Exists(path)) {
        syslog(LOG_ERR, "%s:%d remove %s fail [%m]", __FILE_NAME__, __LINE__, path.c_str());
        return false;
    }
    return true;
}

// What an earlier run staged must go first: new packages moved onto an old directory
// would land inside it, and an old archive beside a new one would be installed too.
bool RemoveEarlierStaging()
{
    bool removed = true;
    for (const char *name : {kTar, kTarGz, kStagedPackages, kStagedIndexdb})
        removed = RemoveTree(OnVolume(name)) && removed;
    return removed;
}

bool ShouldExtract(int decompress, const UPDT_PATCH_VERSION &patch)
{
    if (decompress)
        return true;
    int64_t need = patch.extractSize + patch.packageExtractSize + patch.indexdbExtractSize;
    if (need <= 0) {
        syslog(LOG_ERR, "%s:%d Bad parameters %lld", __FILE_NAME__, __LINE__, static_cast<long long>(need));
        return false;
    }
    struct statfs fs;
    if (statfs(g_szUpdtVolume, &fs) != 0) {
        syslog(LOG_ERR, "%s:%d Failed to statfs %s [%m]", __FILE_NAME__, __LINE__, g_szUpdtVolume);
        return false;
    }
    unsigned long long freeKB =
        static_cast<unsigned long long>(fs.f_bavail) * static_cast<unsigned long long>(fs.f_bsize) / 1024;
    unsigned long long required = static_cast<unsigned long long>(need + kMarginKB);
    if (freeKB >= required)
        return true;
    syslog(LOG_ERR, "%s:%d Require %llu KB > free space %llu KB", __FILE_NAME__, __LINE__, required, freeKB);
    return false;
}

// The child decompresses while this process reports how far it got, once a second.
// The child's command has the bound of every shell command of the updater, so the
// polling ends too.
bool Extract(const UPDT_PATCH_VERSION &patch)
{
    syslog(LOG_ERR, "%s:%d Decompress hda1.tgz to TarvUpgrade.tar", __FILE_NAME__, __LINE__);
    const std::string tar = OnVolume(kTar);
    const std::string command =
        "/usr/bin/xz -cd " + tarv::ShellQuote(InPatch(kArchive)) + " > " + tarv::ShellQuote(tar);

    pid_t pid = TLIBCProcFork();
    if (pid < 0) {
        TLIBC_ERR_SET(TLIB_ERR_FORK);
        syslog(LOG_ERR, "%s:%d TLIBCProcFork fail" TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, TLIBC_ERR_ARGS);
        return false;
    }
    if (pid == 0)
        _exit(Execute(command) ? 0 : 1);

    // Progress once a second, but the end of the child ends the wait at once.
    tarv::UniqueFd childFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    int64_t size = 0;
    for (;;) {
        int status = 0;
        pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended < 0 && errno == EINTR)
            continue;
        if (ended < 0) {
            syslog(LOG_ERR, "%s:%d fail to wait for the decompression [%m]", __FILE_NAME__, __LINE__);
            return false;
        }
        if (ended == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return true;
            syslog(LOG_ERR, "%s:%d decompression of %s fail, status=0x%x", __FILE_NAME__, __LINE__, kArchive,
                   static_cast<unsigned>(status));
            return false;
        }

        struct stat st;
        if (stat(tar.c_str(), &st) == 0)
            size = st.st_size;
        UPDTProgressSet(UPDT_STAGE_CONFIG, updt::ExtractProgressValue(size, patch.extractSize));
        pollfd pfd{childFd.get(), POLLIN, 0};
        if (!childFd || poll(&pfd, 1, 1000) < 0)
            sleep(1);
    }
}

bool Move()
{
    syslog(LOG_ERR, "%s:%d Move hda1.tgz to TarvUpgrade.tar.gz", __FILE_NAME__, __LINE__);
    return Execute(MoveCommand(InPatch(kArchive), OnVolume(kTarGz)));
}

// Moves beside the archive; failures are only logged.
void MoveExtras()
{
    if (Exists(InPatch(kPackages)) && !Execute(MoveCommand(InPatch(kPackages), OnVolume(kStagedPackages))))
        syslog(LOG_ERR, "%s:%d mv packages to %s/TarvUpgradePackages fail.", __FILE_NAME__, __LINE__,
               g_szUpdtVolume);
    if (Exists(InPatch(kIndexdb)) && !Execute(MoveCommand(InPatch(kIndexdb), OnVolume(kStagedIndexdb))))
        syslog(LOG_ERR, "%s:%d mv indexdb.tgz to %s/TarvUpgradeIndexdb.tgz fail.", __FILE_NAME__, __LINE__,
               g_szUpdtVolume);
}

void RemoveFailedStaging()
{
    for (const char *name : {kTar, kTarGz}) {
        std::string path = OnVolume(name);
        if (Exists(path) && unlink(path.c_str()) != 0)
            syslog(LOG_ERR, "%s:%d unlink %s fail [%m]", __FILE_NAME__, __LINE__, path.c_str());
    }
    RemoveTree(OnVolume(kStagedPackages));
    syslog(LOG_ERR, "%s:%d Fail to move/extract hda1 and packages!!", __FILE_NAME__, __LINE__);
}

}  // namespace

int UPDTRootArchiveStage(int decompress, const UPDT_PATCH_VERSION *patch)
{
    UPDT_PATCH_VERSION none{};
    const UPDT_PATCH_VERSION &version = patch != nullptr ? *patch : none;

    bool staged = RemoveEarlierStaging();
    if (staged && Exists(InPatch(kArchive)))
        staged = ShouldExtract(decompress, version) ? Extract(version) : Move();
    if (!staged) {
        RemoveFailedStaging();
        return UPDT_ERR_STAGING;
    }
    UPDTProgressSet(UPDT_STAGE_CONFIG, kExtractProgressEnd);
    MoveExtras();
    return 0;
}
