#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/error_keep.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "wins_internal.h"

void WINIRestoreJoinBackup(void)
{
    tarv::ErrorKeep keep;
    // Under the share lock, as every [global] writer: a share change made meanwhile is not
    // undone, and the share cache cannot keep the failed join's [global].
    const bool locked = TLIBCFileLock(TLIB_LOCK_SMB | LOCK_EX | LOCK_NB, 10) == 0;
    if (!locked)
        TARV_WINS_JOIN_LOG("restore without the smb lock");
    if (access(tarv::wins::kSmbConfBak, F_OK) == 0)
        TLIBCFileRename(tarv::wins::kSmbConfBak, TARV_WIN_SMB_CONF);
    tarv::wins::ShareCacheRemove();
    if (locked)
        TLIBCFileUnlock(TLIB_LOCK_SMB);

    for (const char *file : {tarv::wins::kWorkgroupFile, TARV_WIN_DOMAIN_USER_LIST, TARV_WIN_DOMAIN_GROUP_LIST}) {
        const std::string bak = std::string(file) + ".bak";
        if (access(bak.c_str(), F_OK) == 0)
            TLIBCFileRename(bak.c_str(), file);
        else
            unlink(file);
    }
}
