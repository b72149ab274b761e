/*
 * Clears what still refers to a deleted share outside the share database: Time Machine, the NFS
 * exports, the backup watch, the anonymous FTP root and the service link. It runs after the record
 * is deleted and works from the copy read earlier in the call. One cleanup that fails does not
 * stop the next.
 */
#include <syslog.h>

#include "common/error_keep.h"
#include "common/log.h"
#include "share/service_hooks.h"
#include "share/share_delete_steps.h"
#include "tarv/afputil.h"
#include "tarv/backup.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/nfs.h"
#include "tarv/proc.h"
#include "tarv/share.h"

namespace tarv::share::deletion {

namespace {

// The anonymous FTP root that was the share is emptied, and its chroot turned off.
void CleanFtpRoot(const char *name)
{
    // Only a result of 1 counts as a match, so a root that names another share, or a file that
    // cannot be read, is left as it is.
    if (TLIBCFileCheckKeyValue(TLIB_INFO_CONF, "ftpanonymousroot", name, 0) != 1)
        return;
    if (TLIBCFileSetKeyValue(TLIB_INFO_CONF, "ftpanonymousroot", "", TLIB_INFO_LINE_FORMAT) < 0)
        TARV_LOG(LOG_WARNING, "Failed to clean ftpanonymousroot of /etc/tarvinfo.conf");
    // Checked even when clearing the root failed; a value other than yes is not rewritten.
    if (TLIBCFileCheckKeyValue(TLIB_INFO_CONF, "ftpanonymouschroot", "yes", 0) == 1 &&
        TLIBCFileSetKeyValue(TLIB_INFO_CONF, "ftpanonymouschroot", "no", TLIB_INFO_LINE_FORMAT) < 0)
        TARV_LOG(LOG_ERR, "Failed to set ftpanonymouschroot of /etc/tarvinfo.conf");
}

void RemoveServiceLink(const char *name)
{
    const int id = ServiceIdGet(name);
    if (id <= 0)
        return;
    TARV_LOG(LOG_ERR, "Start to del %s with id %d", name, id);
    if (ServiceLinkRemove(id) != 0)
        TARV_LOG(LOG_ERR, "Failed to delete %s with service id: %d", name, id);
    // The service with id 9 also has its own event entries, which a separate program removes.
    if (id == 9) {
        char prog[] = "/usr/tarv/bin/cwevent";
        char flag[] = "-b";
        char *const argv[] = {prog, flag, nullptr};
        if (TLIBCExecv(prog, argv, 0) != 0)
            TARV_LOG(LOG_ERR, "Failed to delete Camwatch DB entries of event");
    }
}

}  // namespace

// What names a deleted share elsewhere; failures are only logged.
void CleanSideSettings(const Call &call, const Share &share)
{
    // A failure below does not fail the delete, so the error code from before is kept over it.
    tarv::ErrorKeep keep;
    const char *name = share.record->szName;
    if (TARVAFPUtilTimeMachineDel(name) != 0)
        TARV_LOG(LOG_ERR, "Failed to remove time machine share: %s", name);
    if (call.supportNfs && TARVNFSRuleRemove("/etc/exports", share.record->szPath) != 0)
        TARV_LOG(LOG_WARNING, "Failed to remove the rule of path: %s", share.record->szPath);
    if (TARVBackupS2SWatchedShareDelete(share.record.get()) != 0)
        TARV_LOG(LOG_ERR, "Failed to delete S2S watched-share. shareName:[%s]", name);
    CleanFtpRoot(name);
    RemoveServiceLink(name);
}

}  // namespace tarv::share::deletion
