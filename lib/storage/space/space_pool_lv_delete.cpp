#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "proc/run.h"
#include "space/space_internal.h"
#include "tarv/lvm.h"
#include "tarv/space.h"

namespace {

constexpr int kLockSeconds = 10;
constexpr char kRm[] = "/bin/rm";
constexpr char kDmsetup[] = "/sbin/dmsetup";
constexpr char kDmsetupLog[] = "/var/log/dmsetup_remove_log";

// Exactly "/dev/vg<N>": the path reaches "rm -rf" below.
bool IsPoolPath(const char *path)
{
    LVM_VG_PATH parsed{};
    return TARVLVMPathParse(path, &parsed) == 0 && parsed.szLVName[0] == '\0' && strcmp(parsed.szVGPath, path) == 0;
}

// Formats into a buffer of the platform's size; false when the text would not fit.
template <class... Args>
bool Format(std::string &out, size_t size, const char *fmt, Args... args)
{
    out.assign(size, '\0');
    const int n = snprintf(out.data(), size, fmt, args...);
    if (n < 0 || static_cast<size_t>(n) >= size)
        return false;
    out.resize(static_cast<size_t>(n));
    return true;
}

// What an LV whose removal failed may have left: its node under the pool's directory and
// its device-mapper node.
void LeftoversClear(const char *poolPath, const char *lvName)
{
    std::string node, dmNode;
    if (!Format(node, 257, "%s/%s", poolPath, lvName) ||
        !Format(dmNode, 269, "/dev/mapper/%s-%s", poolPath + 5, lvName)) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return;
    }
    if (tarv::proc::RunStatus({kRm, "-rf", node}) != 0)
        TARV_LOG(LOG_ERR, "Failed to do '%s -rf %s > /dev/null 2>&1'", kRm, node.c_str());
    tarv::UniqueFd log(tarv::proc::OpenOutputFile(kDmsetupLog));
    if (!log) {
        TARV_LOG(LOG_ERR, "Failed to open %s, errno=%m", kDmsetupLog);
        return;
    }
    if (tarv::proc::RunStatus({kDmsetup, "remove", dmNode}, log.get()) != 0)
        TARV_LOG(LOG_ERR, "Failed to do '%s remove %s > %s 2>&1'", kDmsetup, dmNode.c_str(), kDmsetupLog);
}

}  // namespace

int TARVSpacePoolLVDelete(const char *poolPath, const char *lv)
{
    if (poolPath == nullptr || lv == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *slash = strrchr(lv, '/');
    const char *lvName = slash != nullptr ? slash + 1 : lv;
    // The name and the pool path make the leftovers' paths for "rm -rf": an empty name
    // would take the nodes of every volume of the pool.
    if (SpaceLVNameIsValid(lvName) != 1 || !IsPoolPath(poolPath)) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const int semId = TARVSpaceLock(SPACE_LOCK_LVM_VG, tarv::space::SpaceVgLockSeconds(kLockSeconds));
    if (semId < 0) {
        // No release: it would replace the lock's own code in the error record.
        TARV_LOG(LOG_ERR, "lock 'storage manager failed, tarverr=" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    if (TARVLVMLVRemove(poolPath, lvName) != 0) {
        TARV_LOG(LOG_ERR, "failed to remove lv '%s' of space: %s", lvName, poolPath);
        tarv::OrOutOfMemory(0, [&] {
            LeftoversClear(poolPath, lvName);
            return 0;
        });
    }
    if (TARVSpacePoolMetaDelete(poolPath, lvName) != 0)
        TARV_LOG(LOG_ERR, "failed to delete meta of lv '%s' of space: %s", lvName, poolPath);
    TARVSpaceUnlock(semId);
    return 0;
}
