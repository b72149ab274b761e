/*
 * Reads the settings of one LUN backup task into the caller's record. The section is loaded into a
 * hash under the task file's lock, and Fill then copies the known keys to their fields. The result
 * is the key count: above 0 the record was filled, at 0 it is untouched (also when the file does
 * not exist), and a negative one is a failure.
 */
#include <sys/file.h>
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "iscsi/lun_bkp_lock.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/iscsi.h"
#include "tarv/lock.h"

namespace {

int g_lockTimeoutSec = tarv::iscsi::kLunBkpTaskLockTimeoutSec;

// The text cut to the field, as "%s" into its width.
template <size_t N>
void CopyCut(char (&field)[N], const char *value)
{
    // The value is an argument and not the format, so a percent sign in it is copied as it stands.
    // "abcdefghij" in an 8-byte field becomes "abcdefg".
    std::snprintf(field, N, "%s", value);
}

TARV_LUN_BKP_DEST DestOf(const char *value)
{
    // The words must match exactly, case included: "Network" gives TARV_LUN_BKP_DEST_UNKNOWN.
    if (std::strcmp(value, "network") == 0)
        return TARV_LUN_BKP_DEST_NETWORK;
    if (std::strcmp(value, "internal") == 0)
        return TARV_LUN_BKP_DEST_INTERNAL;
    if (std::strcmp(value, "external") == 0)
        return TARV_LUN_BKP_DEST_EXTERNAL;
    return TARV_LUN_BKP_DEST_UNKNOWN;
}

// A missing key leaves its field as the caller had it, so a caller that needs defaults sets them
// beforehand; destType alone is reset.
void Fill(TLIBSZHASH *hash, TARVLUNBKPTASK *task)
{
    auto value = [hash](const char *key) { return TLIBCSzHashGetValue(hash, key); };
    const char *v;
    if ((v = value("lunname")) != nullptr)
        CopyCut(task->szLunName, v);
    if ((v = value("full_path")) != nullptr)
        CopyCut(task->szFullPath, v);
    if ((v = value("backup_user")) != nullptr)
        CopyCut(task->szBackupUser, v);
    if ((v = value("last_bkp_time")) != nullptr)
        CopyCut(task->szLastBkpTime, v);
    if ((v = value("bkp_server")) != nullptr)
        CopyCut(task->szBkpServer, v);
    if ((v = value("bkp_ip")) != nullptr)
        CopyCut(task->szBkpIp, v);
    if ((v = value("server_passwd")) != nullptr)
        CopyCut(task->szServerPasswd, v);
    if ((v = value("last_bkp_result")) != nullptr)
        task->lastBkpResult = std::atoi(v);
    if ((v = value("stage")) != nullptr)
        task->stage = std::atoi(v);
    v = value("dest_type");
    task->destType = v != nullptr ? DestOf(v) : TARV_LUN_BKP_DEST_UNKNOWN;
    // Parsed as long long, since a size such as 5000000000 is beyond a 32-bit int.
    if ((v = value("lunsize")) != nullptr)
        task->lunSize = std::atoll(v);
    if ((v = value("schedule_id")) != nullptr)
        task->scheduleId = static_cast<int32_t>(std::atol(v));
}

}  // namespace

namespace tarv::iscsi {

// Applies to the whole process; the returned value lets a caller put the old time-out back.
int LunBkpTaskLockTimeoutSet(int seconds)
{
    const int previous = g_lockTimeoutSec;
    g_lockTimeoutSec = seconds;
    return previous;
}

}  // namespace tarv::iscsi

int TARVISCSILunBkpTaskConfigGet(const char *szTask, TARVLUNBKPTASK *pTask)
{
    if (szTask == nullptr || pTask == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameter");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Tested before the lock, so a missing file costs no wait.
    if (TLIBCFileExist(TARV_LUN_BKP_TASK_CONF) != 1)
        return 0;
    TLIBSZHASH *hash = TLIBCSzHashAlloc(1024);
    if (hash == nullptr) {
        TARV_LOG(LOG_ERR, "out of memory");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Set up before the lock, so that the failure return below releases the hash too.
    tarv::HashRefGuard hashGuard{hash};
    if (TLIBCFileLock(TLIB_LOCK_LUNBKPTASK | LOCK_EX | LOCK_NB, g_lockTimeoutSec) != 0) {
        TARV_LOG(LOG_ERR, "lock /usr/tarv/etc/lunbkp/lunbkptask.conf fail");
        return -1;
    }
    const int keys = TLIBCFileGetSection(TARV_LUN_BKP_TASK_CONF, szTask, &hash);
    if (keys < 0) {
        TARV_LOG(LOG_ERR, "Failed to get section '%s' of /usr/tarv/etc/lunbkp/lunbkptask.conf, errno=0X%X", szTask,
                 TLIBCErrGet());
    } else if (keys > 0) {
        Fill(hash, pTask);
    }
    // The lock has no guard: a return added between taking it and this line would have to unlock
    // first.
    TLIBCFileUnlock(TLIB_LOCK_LUNBKPTASK);
    return keys;
}
