#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "common/shell_quote.h"
#include "file/rewrite.h"
#include "libconfigupdate/execute.h"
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

// Paths of the stage's files: in the patch directory, and on the working volume.
struct Places {
    const UPDT_RUN &run;
    std::string InPatch(const char *name) const { return std::string(run.szPatchDir) + "/" + name; }
    std::string OnVolume(const char *name) const { return std::string(run.szVolume) + "/" + name; }
};

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Runs a move of the staging (no shell: the paths are single arguments); false when it
// failed or its command line would not have fitted.
bool Move(const std::string &from, const std::string &to)
{
    const std::string command = "/bin/mv -f " + tarv::ShellQuote(from) + " " + tarv::ShellQuote(to);
    if (command.size() >= kCommandSize || !updt::RunTool({"/bin/mv", "-f", from, to})) {
        TARV_LOG(LOG_ERR, "UPDTExecute(%s) fail.", command.c_str());
        return false;
    }
    return true;
}

bool RemoveTree(const std::string &path)
{
    if (!Exists(path))
        return true;
    if (TLIBCExec("/bin/rm", "-rf", path.c_str(), nullptr, nullptr) != 0 || Exists(path)) {
        TARV_LOG(LOG_ERR, "remove %s fail [%m]", path.c_str());
        return false;
    }
    return true;
}

// What an earlier run staged must go first: new packages moved onto an old directory
// would land inside it, and an old archive beside a new one would be installed too.
bool RemoveEarlierStaging(const Places &at)
{
    bool removed = true;
    for (const char *name : {kTar, kTarGz, kStagedPackages, kStagedIndexdb})
        removed = RemoveTree(at.OnVolume(name)) && removed;
    return removed;
}

bool ShouldExtract(const UPDT_RUN &run, int decompress, const UPDT_PATCH_VERSION &patch)
{
    if (decompress)
        return true;
    int64_t need = patch.extractSize + patch.packageExtractSize + patch.indexdbExtractSize;
    if (need <= 0) {
        TARV_LOG(LOG_ERR, "Bad parameters %lld", static_cast<long long>(need));
        return false;
    }
    struct statfs fs;
    if (statfs(run.szVolume, &fs) != 0) {
        TARV_LOG(LOG_ERR, "Failed to statfs %s [%m]", run.szVolume);
        return false;
    }
    unsigned long long freeKB =
        static_cast<unsigned long long>(fs.f_bavail) * static_cast<unsigned long long>(fs.f_bsize) / 1024;
    unsigned long long required = static_cast<unsigned long long>(need + kMarginKB);
    if (freeKB >= required)
        return true;
    TARV_LOG(LOG_ERR, "Require %llu KB > free space %llu KB", required, freeKB);
    return false;
}

// xz decompresses straight into the tar file while this process reports how far it got,
// once a second; the end of xz ends the wait at once. xz has the bound of every program
// of the updater's stages.
bool Extract(const Places &at, const UPDT_PATCH_VERSION &patch)
{
    TARV_LOG(LOG_ERR, "Decompress hda1.tgz to TarvUpgrade.tar");
    const std::string archive = at.InPatch(kArchive);
    const std::string tar = at.OnVolume(kTar);
    const std::string command = "/usr/bin/xz -cd " + tarv::ShellQuote(archive) + " > " + tarv::ShellQuote(tar);

    tarv::UniqueFd out(tarv::file::OpenOverwrite(tar.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!out) {
        TARV_LOG(LOG_ERR, "UPDTExecute(%s) fail.", command.c_str());
        return false;
    }
    tarv::proc::RunSpec spec;
    spec.argv = {"/usr/bin/xz", "-cd", archive};
    spec.out = tarv::proc::RunOut::kFd;
    spec.outFd = out.get();
    // A caller that lets children reap themselves gets no exit status to trust.
    spec.keepSigchld = true;
    // A status query that fails leaves the size read last.
    int64_t size = 0;
    spec.onTick = [&] {
        struct stat st;
        if (stat(tar.c_str(), &st) == 0)
            size = st.st_size;
        UPDTProgressSet(UPDT_STAGE_CONFIG, updt::ExtractProgressValue(size, patch.extractSize));
    };
    tarv::proc::RunResult r = updt::RunBounded(spec, command);
    if (r.end == tarv::proc::RunEnd::kLost) {
        TARV_LOG(LOG_ERR, "fail to wait for the decompression [%m]");
        return false;
    }
    if (!out.close() || !r.Succeeded()) {
        TARV_LOG(LOG_ERR, "UPDTExecute(%s) fail.", command.c_str());
        unsigned status = r.end == tarv::proc::RunEnd::kExited     ? static_cast<unsigned>(r.status) << 8
                          : r.end == tarv::proc::RunEnd::kSignaled ? static_cast<unsigned>(r.signal)
                                                                   : ~0U;
        TARV_LOG(LOG_ERR, "decompression of %s fail, status=0x%x", kArchive, status);
        return false;
    }
    return true;
}

bool MoveArchive(const Places &at)
{
    TARV_LOG(LOG_ERR, "Move hda1.tgz to TarvUpgrade.tar.gz");
    return Move(at.InPatch(kArchive), at.OnVolume(kTarGz));
}

// Moves beside the archive; failures are only logged.
void MoveExtras(const Places &at)
{
    if (Exists(at.InPatch(kPackages)) && !Move(at.InPatch(kPackages), at.OnVolume(kStagedPackages)))
        TARV_LOG(LOG_ERR, "mv packages to %s/TarvUpgradePackages fail.",
                 at.run.szVolume);
    if (Exists(at.InPatch(kIndexdb)) && !Move(at.InPatch(kIndexdb), at.OnVolume(kStagedIndexdb)))
        TARV_LOG(LOG_ERR, "mv indexdb.tgz to %s/TarvUpgradeIndexdb.tgz fail.",
                 at.run.szVolume);
}

void RemoveFailedStaging(const Places &at)
{
    for (const char *name : {kTar, kTarGz}) {
        std::string path = at.OnVolume(name);
        if (Exists(path) && unlink(path.c_str()) != 0)
            TARV_LOG(LOG_ERR, "unlink %s fail [%m]", path.c_str());
    }
    RemoveTree(at.OnVolume(kStagedPackages));
    TARV_LOG(LOG_ERR, "Fail to move/extract hda1 and packages!!");
}

}  // namespace

int UPDTRootArchiveStage(UPDT_RUN *run, int decompress, const UPDT_PATCH_VERSION *patch)
{
    UPDT_PATCH_VERSION none{};
    const UPDT_PATCH_VERSION &version = patch != nullptr ? *patch : none;
    const Places at{*run};

    bool staged = RemoveEarlierStaging(at);
    if (staged && Exists(at.InPatch(kArchive)))
        staged = ShouldExtract(*run, decompress, version) ? Extract(at, version) : MoveArchive(at);
    if (!staged) {
        RemoveFailedStaging(at);
        return UPDT_ERR_STAGING;
    }
    UPDTProgressSet(UPDT_STAGE_CONFIG, kExtractProgressEnd);
    MoveExtras(at);
    return 0;
}
