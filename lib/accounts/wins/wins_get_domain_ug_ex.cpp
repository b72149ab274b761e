/*
 * Starts a background build of the domain user (0) or group (1) list, for one named domain or for
 * those TARVWinDomainListGet returns. The parent does the checks and collects the domains, then
 * forks and returns at once, so 0 means that a build was started or already runs, not that it
 * succeeded. The child builds the lists and reports a failure only through the log and its exit
 * status.
 */
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "proc/run.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/proc.h"
#include "tarv/wins.h"
#include "wins_internal.h"

int TARVWinGetDomainUGEx(int iType, const char *szDomain)
{
    if (!TLIBCConfDefaultIsYes("supporttrustdomain")) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
        return -1;
    }
    tarv::ListOwner list(TLIBCSzListAlloc(1024));
    if (list.p == nullptr)
        return -1;
    const tarv::wins::DomainListFiles *files = tarv::wins::DomainListFilesOf(iType);
    if (files == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (szDomain != nullptr) {
        if (TARVWinIsEnableTrustDomain() == 0 && TARVWinIsJoinedDomain(szDomain) != 1)
            return -1;
        if (TLIBCSzListPush(list.addr(), szDomain) < 0)
            return -1;
    } else if (TARVWinDomainListGet(list.addr()) != 0) {
        return -1;
    }
    // This test comes before the removal below, so that the files of a running build are not
    // deleted under it.
    if (tarv::wins::ListBuildPid(files->pidFile) > 0)
        return 0;  // a build of this type runs
    // Only a build without a named domain clears the old files; a build for one domain leaves the
    // other lists in place.
    if (szDomain == nullptr) {
        const char *rm = iType == 0 ? "/bin/rm /usr/tarv/etc/private/domain_user* > /dev/null 2>&1"
                                    : "/bin/rm /usr/tarv/etc/private/domain_group* > /dev/null 2>&1";
        const bool ok = tarv::OrOutOfMemory(false, [&] {
            tarv::proc::RunSpec spec;
            spec.argv = {"/bin/sh", "-c", rm};
            spec.timeoutMs = 60000;
            tarv::proc::Run(spec);  // nothing to remove is no failure
            return true;
        });
        if (!ok)
            return -1;
    }
    const int forked = TLIBCProcForkNoWaitChild();
    if (forked < 0) {
        TARV_LOG(LOG_ERR, "Failed to fork(). errno=[%d/%m]", errno);
        return forked;
    }
    if (forked > 0) {
        TARV_LOG(LOG_INFO, "domain %s starts building.", iType == 0 ? "user" : "group");
        return 0;
    }
    int status = 0;
    if (WinDomainUGListBuild(iType, list.addr()) != 0) {
        TARV_LOG(LOG_ERR, "query domain user/group fail using specify domain=%s",
                 szDomain != nullptr ? szDomain : "(null)");
        status = 1;
    }
    // _exit skips the exit handlers and stdio buffers that the child inherited from the caller's
    // process.
    _exit(status);
}
