#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boot/boot_install.h"
#include "common/log.h"
#include "steps/config_step_tables.h"
#include "tarv/boot.h"
#include "updater/boot_patch.h"
#include "updater/config_update.h"
#include "updater/updater.h"

namespace {

constexpr int kInstallAttempts = 5;
constexpr int kFactoryAttempts = 5;
constexpr unsigned kRemountPauseSec = 5;
constexpr unsigned kBiosPauseSec = 5;

// How a failed step leaves the run: straight to the final report, or through the
// clean-up, which rolls the boot images back unless -g was given.
enum class Exit { kReport, kCleanup };

struct Run {
    UPDT_RUN *state;
    int reinstall;
    int decompress;
    char stage = UPDT_STAGE_ANALYZE;
    int err = UPDT_ERR_NONE;
    UPDT_PATCH_VERSION patch{};
    bool patchRead = false;  // the analysis has filled patch

    Exit Fail(char failedStage, int code, Exit how)
    {
        stage = failedStage;
        err = code;
        return how;
    }
};

// The boot partition mounted under the boot-device lock; whichever way the scope is left,
// a partition still mounted is unmounted and the lock released.
class BootMount {
public:
    BootMount() = default;
    BootMount(const BootMount &) = delete;
    BootMount &operator=(const BootMount &) = delete;
    ~BootMount() { Unmount(); }

    // A failed mount has released everything again, so there is nothing left to undo.
    bool Mount()
    {
        mounted_ = TARVBootUnlock() == 0;
        return mounted_;
    }
    int Unmount()
    {
        if (!mounted_)
            return 0;
        mounted_ = false;
        return TARVBootLock();
    }

private:
    bool mounted_ = false;
};

// Whether dir could be entered: a directory we may search (errno set when not).
bool Enterable(const char *dir)
{
    struct stat st;
    if (stat(dir, &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return access(dir, X_OK) == 0;
}

// Patch directory: the directory of our own path, else "upd@te" on the working volume.
// The process stays where it was started; the record gets the directory's absolute,
// link-free path, and the programs that use names in it are run there.
bool FindPatchDir(UPDT_RUN &state, const char *argv0)
{
    char dir[UPDT_PATCH_DIR_SIZE];
    int n;
    const char *slash = strrchr(argv0, '/');
    if (slash == nullptr)
        n = snprintf(dir, sizeof(dir), "%s/%s", state.szVolume, UPDT_PATCH_DIR_NAME);
    else if (slash == argv0)
        n = snprintf(dir, sizeof(dir), "/");
    else
        n = snprintf(dir, sizeof(dir), "%.*s", static_cast<int>(slash - argv0), argv0);
    char absolute[PATH_MAX];
    if (n < 0 || static_cast<size_t>(n) >= sizeof(dir)) {
        errno = ENAMETOOLONG;
    } else if (realpath(dir, absolute) != nullptr && Enterable(absolute)) {
        const size_t len = strlen(absolute);
        if (len < sizeof(state.szPatchDir)) {
            memcpy(state.szPatchDir, absolute, len + 1);
            return true;
        }
        errno = ERANGE;
        TARV_LOG(LOG_ERR, "fail to get current directory, errno = %d, %s",
                 errno, strerror(errno));
        return false;
    }
    TARV_LOG(LOG_ERR, "fail to chdir, errno = %d, %s", errno, strerror(errno));
    return false;
}

// Install-and-verify: up to five attempts, each a fresh mount so the data are read back.
// The partition stays mounted only after a verified (or reinstalled) install.
Exit InstallAndVerify(Run &run, BootMount &boot)
{
    for (int attempt = 0; attempt < kInstallAttempts; ++attempt) {
        if (updt::BootInstallPatch(run.state, run.reinstall, run.patchRead ? &run.patch : nullptr) != 0) {
            TARV_LOG(LOG_ERR, "failed to install images");
            if (!run.state->blGroupUpdate)
                TARVBootRestorePatch(run.state);
            return run.Fail(UPDT_STAGE_PATCH, UPDT_ERR_SPACE, Exit::kReport);
        }
        UPDTProgressSet(UPDT_STAGE_PATCH, 60);
        if (run.reinstall)
            return Exit::kCleanup;

        boot.Unmount();
        sleep(kRemountPauseSec);
        if (!boot.Mount()) {
            TARV_LOG(LOG_ERR, "fail to unlock boot partition");
            return run.Fail(UPDT_STAGE_PATCH, UPDT_ERR_BOOT, Exit::kReport);
        }
        if (TARVBootVerifyPatch() == 0)
            return Exit::kCleanup;
        TARV_LOG(LOG_ERR, "failed to verify images, retry %d", attempt);
        if (run.state->blGroupUpdate)
            return run.Fail(UPDT_STAGE_PATCH, UPDT_ERR_BOOT, Exit::kReport);
    }
    boot.Unmount();
    return run.Fail(UPDT_STAGE_PATCH, UPDT_ERR_BOOT, Exit::kCleanup);
}

// The factory partition, on boards whose patches touch it; returns true when verified.
bool FactoryUpdate(Run &run, int mask, Exit &how)
{
    for (int attempt = 0; attempt < kFactoryAttempts; ++attempt) {
        if (mask < 0) {
            TARV_LOG(LOG_INFO, "failed to update factory partition, retry %d",
                     attempt);
            continue;
        }
        if (TARVFactoryUnlock() != 0) {
            TARV_LOG(LOG_ERR, "Failed to mount factory partition");
            continue;
        }
        int verified = TARVFactoryVerifyPatch(mask);
        TARVFactoryLock();
        if (verified == 0) {
            run.err = UPDT_ERR_NONE;
            return true;
        }
        TARV_LOG(LOG_ERR, "failed to verify images, retry %d", attempt);
        if (run.state->blGroupUpdate) {
            how = run.Fail(UPDT_STAGE_PATCH, UPDT_ERR_BOOT, Exit::kReport);
            return false;
        }
    }
    TARV_LOG(LOG_ERR, "fail to upgrade factory partition");
    how = run.Fail(UPDT_STAGE_PATCH, UPDT_ERR_BOOT, Exit::kCleanup);
    return false;
}

// The boot stage, from the mount of the boot partition to the BIOS flash.
Exit BootStage(Run &run)
{
    BootMount boot;
    if (!boot.Mount()) {
        TARV_LOG(LOG_ERR, "fail to unlock boot partition");
        return run.Fail(UPDT_STAGE_PATCH, UPDT_ERR_BOOT, Exit::kReport);
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 10);

    if (TARVBootInitPatch(run.state) != 0) {
        TARV_LOG(LOG_ERR, "fail to initialize patch info");
        return run.Fail(UPDT_STAGE_PATCH, UPDT_ERR_BOOT_INIT, Exit::kReport);
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 30);

    if (!run.state->blGroupUpdate) {
        if (TARVBootBackupPatch(run.state) != 0) {
            TARV_LOG(LOG_ERR, "failed to backup images");
            return run.Fail(UPDT_STAGE_PATCH, UPDT_ERR_BACKUP, Exit::kReport);
        }
        UPDTProgressSet(UPDT_STAGE_PATCH, 40);
    }

    Exit how = InstallAndVerify(run, boot);
    if (how == Exit::kReport || run.err != UPDT_ERR_NONE)
        return how;

    UPDTProgressSet(UPDT_STAGE_PATCH, 70);
    if (boot.Unmount() != 0)
        TARV_LOG(LOG_ERR, "fail to lock boot partition");
    UPDTProgressSet(UPDT_STAGE_PATCH, 80);

    int mask = TARVFactoryUpdCheck();
    if (mask != 0) {
        Exit how = Exit::kReport;
        if (!FactoryUpdate(run, mask, how))
            return how;
    }

    int bios = UPDTBiosUpgrade(run.state);
    if (bios == -1) {
        TARV_LOG(LOG_ERR, "fail to upgrade BIOS");
        return run.Fail(UPDT_STAGE_PATCH, UPDT_ERR_BOOT, Exit::kCleanup);
    }
    if (bios == 1) {
        UPDTProgressSet(UPDT_STAGE_PATCH, 90);
        sleep(kBiosPauseSec);
    }
    UPDTProgressSet(UPDT_STAGE_PATCH, 100);
    return Exit::kCleanup;
}

// The stages after the boot stage; every return continues at the clean-up.
void ImageAndConfigStages(Run &run)
{
    UPDTProgressSet(UPDT_STAGE_CONFIG, 0);
    run.stage = UPDT_STAGE_CONFIG;

    if (!run.reinstall && !run.state->blGroupUpdate) {
        if (UPDTRootArchiveStage(run.state, run.decompress, &run.patch) != 0) {
            run.Fail(UPDT_STAGE_CONFIG, UPDT_ERR_STAGING, Exit::kCleanup);
            return;
        }
        UPDTSystemMigrationCopy(run.state);
    }

    if (!run.state->blNetworkInstall && !run.state->blGroupUpdate) {
        CONFIG_UPDATE_INFO info;
        memset(&info, 0, sizeof(info));
        if (TARVConfigUpdateInfoGet("/etc.defaults/VERSION", "all", &info) != 0)
            return;
        if (TARVConfigUpdateStepRun(static_cast<unsigned>(info.build), info.phase, ConfigUpdateStepTable) == -1)
            TARV_LOG(LOG_ERR, "faile to do config update");
    }

    UPDTProgressSet(UPDT_STAGE_CONFIG, 100);
    UPDTProgressSet(UPDT_STAGE_DONE, 0);
    static constexpr char kDone[] = "Congratulation!! The update has been completed!!";
    TARV_LOG(LOG_ERR, "%s", kDone);
    UPDTLogWrite(kDone);
    run.stage = UPDT_STAGE_DONE;
}

void Rollback(UPDT_RUN *state)
{
    BootMount boot;
    if (!boot.Mount()) {
        TARV_LOG(LOG_ERR, "fail to rollback flash (mount)");
        return;
    }
    if (TARVBootRestorePatch(state) != 0)
        TARV_LOG(LOG_ERR, "fail to rollback flash (restore)");
    if (boot.Unmount() != 0)
        TARV_LOG(LOG_ERR, "fail to rollback flash (unmount)");
    TARVBootBackupClean(state);
}

// Every step up to the clean-up; returns how the run leaves it.
Exit RunStages(Run &run, const char *argv0)
{
    if (!FindPatchDir(*run.state, argv0))
        return run.Fail(UPDT_STAGE_ANALYZE, UPDT_ERR_CHDIR_PATCH, Exit::kReport);
    UPDTProgressSet(UPDT_STAGE_ANALYZE, 10);

    if (!run.state->blGroupUpdate && !run.reinstall) {
        int result = UPDTAnalyzePatch(run.state, run.state->blNetworkInstall, &run.patch);
        if (result != 0) {
            TARV_LOG(LOG_ERR, "fail to analyze, error = %d, %s", result,
                     strerror(errno));
            return run.Fail(UPDT_STAGE_ANALYZE, result, Exit::kReport);
        }
        run.patchRead = true;
        UPDTProgressSet(UPDT_STAGE_ANALYZE, 100);
    }

    UPDTProgressSet(UPDT_STAGE_PATCH, 0);
    run.stage = UPDT_STAGE_PATCH;
    if (TARVRedBootUpdCheckAndApply(run.state) < 0) {
        TARV_LOG(LOG_ERR, "fail to check if the uboot update is needed");
        return run.Fail(UPDT_STAGE_PATCH, UPDT_ERR_BOOT_INIT, Exit::kReport);
    }
    run.err = UPDT_ERR_NONE;

    if (TARVBootPartitionsExist() && BootStage(run) == Exit::kReport)
        return Exit::kReport;
    if (run.err == UPDT_ERR_NONE)
        ImageAndConfigStages(run);
    return Exit::kCleanup;
}

}  // namespace

int UPDTNormalUpdate(UPDT_RUN *state, const char *argv0, int reinstall, int decompress)
{
    TARV_LOG(LOG_ERR, "This is X86 platform");
    if (TARVBootPartitionsExist()) {
        UPDTBootItemTableInit(state);
        TARV_LOG(LOG_ERR, "The TarvBoot partitions exist.");
    }

    Run run{state, reinstall, decompress};
    // The run itself never changes directory; the start directory is still held and
    // returned to at the end, so that the caller gets back the directory it had.
    int startDir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (startDir < 0) {
        TARV_LOG(LOG_ERR, "fail to open current directory. errno=%d, %s", errno,
                 strerror(errno));
        run.Fail(UPDT_STAGE_ANALYZE, UPDT_ERR_OPEN_CWD, Exit::kReport);
    } else if (RunStages(run, argv0 ? argv0 : "updater") == Exit::kCleanup) {
        if (run.err != UPDT_ERR_NONE && !state->blGroupUpdate)
            Rollback(state);
        else
            TARVBootBackupClean(state);
    }

    if (startDir >= 0) {
        if (fchdir(startDir) != 0)
            run.err = UPDT_ERR_CHDIR_BACK;
        close(startDir);
    }
    if (run.err != UPDT_ERR_NONE) {
        char text[128];
        snprintf(text, sizeof(text), "Failed to accomplish the update! (errno = %d)", run.err);
        TARV_LOG(LOG_ERR, "%s", text);
        UPDTLogWrite(text);
    }
    UPDTProgressSet(run.stage, -run.err);
    return run.err;
}
