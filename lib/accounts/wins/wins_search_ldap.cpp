/*
 * Runs "net lookup ldap" for a realm and leaves its output in the private "kdc_ip" file. Returns 1
 * when the tool succeeds and 0 for every failure, running out of memory included.
 */
#include <syslog.h>

#include "common/log.h"
#include "proc/tool.h"
#include "tarv/wins.h"

int TARVWinISearchLDAP(const char *szRealm)
{
    if (szRealm == nullptr)
        return 0;
    // A realm beginning with "-" would be read by net as one of its options.
    if (tarv::proc::LooksLikeOption(szRealm)) {
        TARV_LOG(LOG_ERR, "lookup ldap fail,name=%s", szRealm);
        return 0;
    }
    return tarv::OrOutOfMemory(0, [&] {
        // One argument word, whatever the realm holds: no shell sees it.
        tarv::proc::ToolSpec spec;
        spec.argv = {TARV_WIN_NET, "lookup", "ldap", szRealm};
        spec.out = tarv::proc::ToolOut::kFile;
        spec.outPath = TARV_WIN_PRIVATE_DIR "kdc_ip";
        // Only the exit status counts; the address written to the file is not looked at here.
        if (tarv::proc::RunTool(spec).status == 0) {
            syslog(LOG_ERR, "%s(%d) net lookup ldap success.", "TARVWinISearchLDAP", __LINE__);
            return 1;
        }
        TARV_LOG(LOG_ERR, "lookup ldap fail,name=%s", szRealm);
        return 0;
    });
}
