#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "common/log.h"
#include "share/share_delete_steps.h"
#include "share/share_internal.h"
#include "tarv/ea.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/mresult.h"
#include "tarv/proc.h"
#include "tarv/share.h"

namespace tarv::share::deletion {

namespace {
constexpr char kRemover[] = "/bin/rm";
}

// The folder parked in its volume's staging folder; it is removed only once smb.conf no
// longer names the share.
bool ParkData(Share &share)
{
    const char *path = share.record->szPath;
    char parked[4096];
    if (TARVShareMove2Tmp(path, parked, sizeof parked) != 0) {
        TARV_LOG(LOG_WARNING, "TARVShareMove2Tmp() failed; szPath == [%s]", path);
        share.skip = TLIBCErrGet();
        return false;
    }
    share.parked = parked;
    return true;
}

// The parked folder back at its path, with its metadata; it is then no longer removed.
void MoveBack(Share &share)
{
    if (share.parked.empty())
        return;
    const char *path = share.record->szPath;
    if (TLIBCFileRename(share.parked.c_str(), path) != 0) {
        TARV_LOG(LOG_ERR, "Failed to move %s back to %s, errno=%d/%m", share.parked.c_str(), path, errno);
    } else if (TARVEACopy(share.parked.c_str(), path, 1, 0, -1, -1, 0, 1) != 0) {
        TARV_LOG(LOG_ERR, "Fail to move the EA of %s to %s." TLIBC_ERR_FMT, share.parked.c_str(), path,
                 TLIBC_ERR_ARGS);
    }
    share.parked.clear();
}

// Without clean data the folder stays where it is.
void LeaveData(const Share &share)
{
    if (SHAREIRemoveDir(share.record->szPath, 1) <= 0)
        TARV_LOG(LOG_WARNING, "SHAREIRemoveDir() failed; szPath == [%s]", share.record->szPath);
}

// One background "rm -rf" of every parked folder, now that smb.conf names none of them.
void RemoveParked(Call &call)
{
    std::vector<char *> argv;
    std::string remover = kRemover, flag = "-rf";
    argv.push_back(remover.data());
    argv.push_back(flag.data());
    for (Share &share : call.shares) {
        if (!share.parked.empty())
            argv.push_back(share.parked.data());
    }
    if (argv.size() == 2)
        return;
    argv.push_back(nullptr);
    if (TLIBCExecv(kRemover, argv.data(), 0) != 0) {
        TARV_LOG(LOG_ERR, "Remove shares failed. errno=%d/%m", errno);
        TLIBC_ERR_SET(TLIB_ERR_REMOVE);
        if (TLIBCMResultSetPluginError(call.result) != 0)
            TARV_LOG(LOG_ERR, "TLIBCMResultSetPluginError fail");
    }
}

}  // namespace tarv::share::deletion
