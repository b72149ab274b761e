/*
 * Gives readers of the share database a shared lock and an open handle, and recognises shares on
 * external volumes by their paths. The scope records what was obtained, so its destructor can
 * release whatever an early return left behind. CloseForReading is the normal end and, unlike the
 * destructor, reports a failed unlock. Callers pass their own file and line, which the errors then
 * carry.
 */
#include <sys/file.h>

#include <cstring>

#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/lock.h"
#include "tarv/volume.h"

namespace tarv::share {

ReaderScope::~ReaderScope()
{
    TARVShareDBClose(db);
    if (locked)
        TLIBCFileUnlock(TLIB_LOCK_SMB);
}

int OpenForReading(ReaderScope *scope, const char *file, int lockLine, int openLine)
{
    if (TLIBCFileLock(TLIB_LOCK_SMB | LOCK_SH | LOCK_NB, 5) != 0) {
        TLIBCErrSet(TLIB_ERR_LOCK, file, lockLine);
        return -1;
    }
    scope->locked = true;
    scope->db = TARVShareDBOpenDefault();
    // The lock stays held here; the scope lets it go.
    if (scope->db == nullptr) {
        TLIBCErrSet(TLIB_ERR_OPEN, file, openLine);
        return -1;
    }
    return 0;
}

int CloseForReading(ReaderScope *scope, const char *file, int unlockLine)
{
    TARVShareDBClose(scope->db);
    scope->db = nullptr;
    if (!scope->locked)
        return 0;
    // Cleared before the unlock, so the destructor does not try again after a failure.
    scope->locked = false;
    if (TLIBCFileUnlock(TLIB_LOCK_SMB) != 0) {
        TLIBCErrSet(TLIB_ERR_UNLOCK, file, unlockLine);
        return -1;
    }
    return 0;
}

bool IsUsbShareRecord(const TARVSHARE *share)
{
    VOLUME_PATH_INFO info{};
    // The path must be the volume root itself; a folder below it does not count.
    return share != nullptr && TARVVolumePathParse(share->szPath, &info) == 0 &&
           strncmp(share->szPath, "/volumeUSB", 10) == 0 && strcmp(share->szPath, info.szRootPath) == 0;
}

bool IsEsataShareRecord(const TARVSHARE *share)
{
    return share != nullptr && strncmp(share->szPath, "/volumeSATA", 11) == 0;
}

}  // namespace tarv::share
