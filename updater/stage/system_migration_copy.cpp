#include <sys/stat.h>
#include <sys/statfs.h>
#include <syslog.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/log.h"
#include "proc/run.h"
#include "tarv/disk.h"
#include "tarv/system.h"
#include "updater/updater.h"

namespace {

constexpr char kRoot[] = "/tmpRoot";
constexpr char kTargetInRoot[] = "/.tarv/patch";
constexpr size_t kNamesSize = 1024;
constexpr int kDeviceSize = 64;
constexpr std::size_t kMaxOutput = 4096;
constexpr int kToolTimeoutMs = 5 * 60 * 1000;

// Runs a file tool without a shell; its exit status, or -1 when it did not exit by
// itself within the bound.
int RunTool(const std::vector<std::string> &argv)
{
    return tarv::proc::RunForOutput(argv, kMaxOutput, kToolTimeoutMs).StatusOrFail();
}

// Bytes the files take where they are now, summed up to the first one missing: the copy
// stops at that one too, so what is summed is what would be copied.
int64_t Need(const std::vector<std::string> &files)
{
    int64_t need = 0;
    for (const std::string &file : files) {
        struct stat st;
        if (stat(file.c_str(), &st) != 0) {
            TARV_LOG(LOG_ERR, "can't stat file %s", file.c_str());
            break;
        }
        need += static_cast<int64_t>(st.st_blocks) * 512;
    }
    return need;
}

void CopyToRoot(const std::vector<std::string> &files)
{
    const std::string target = std::string(kRoot) + kTargetInRoot;

    // The old copy goes first, so the room is what the new one really has.
    int status = RunTool({"/bin/rm", "-rf", target});
    if (status != 0)
        TARV_LOG(LOG_ERR, "fail to clear tarv boot folder (%s). WEXITSTATUS()=%d",
                 target.c_str(), status);

    struct statfs fs;
    if (statfs(kRoot, &fs) != 0) {
        TARV_LOG(LOG_ERR, "failed to statfs %s", kRoot);
        TARV_LOG(LOG_ERR, "not enough space for backup tarv image.");
        return;
    }
    int64_t room = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_bsize) - Need(files);
    if (room < 0) {
        // A full system partition would stop the system that runs from it.
        TARV_LOG(LOG_ERR, "not enough space.");
        return;
    }

    status = RunTool({"/bin/mkdir", "-p", target});
    if (status != 0) {
        TARV_LOG(LOG_ERR, "fail to create tarv boot folder (%s). WEXITSTATUS()=%d",
                 target.c_str(), status);
        TARV_LOG(LOG_ERR, "fail to make tarv boot folder (%s).", target.c_str());
        return;
    }
    for (const std::string &file : files) {
        status = RunTool({"/bin/cp", "-f", file, target});
        if (status != 0) {
            TARV_LOG(LOG_ERR, "fail to backup image files. file(%s), to path(%s), WEXITSTATUS()=%d",
                     file.c_str(), target.c_str(), status);
            TARV_LOG(LOG_ERR, "fail to back up image to %s", target.c_str());
            return;
        }
    }
    TARV_LOG(LOG_ERR, "successfully backup image for System Migration in path (%s).",
             target.c_str());
}

}  // namespace

void UPDTSystemMigrationCopy(UPDT_RUN *run)
{
    char names[kNamesSize] = {};
    int count = 0;
    char device[kDeviceSize] = {};
    if (TARVSystemPatchFileGet(names, sizeof(names), &count) != 0) {
        TARV_LOG(LOG_ERR, "fail to get system patch file names");
    } else if (TARVDiskSysDevicePathGet(device, sizeof(device)) != 0 || UPDTMountRoot(device, kRoot) != 0) {
        TARV_LOG(LOG_ERR, "fail to mount root partition at %s", kRoot);
    } else {
        std::vector<std::string> files;
        for (int i = 0; i < count; ++i)
            files.push_back(std::string(run->szPatchDir) + "/" + (names + i * TARV_SYSTEM_PATCH_FILE_NAME_SIZE));
        CopyToRoot(files);
    }
    UPDTUmount(kRoot);
}
