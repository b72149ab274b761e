/*
 * Appends domain names to the caller's list. With trusted domains disabled that is the workgroup
 * alone; otherwise it is each non-empty line of the domain_list file.
 */
#include <sys/stat.h>
#include <syslog.h>

#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "file/rewrite.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/wins.h"

int TARVWinDomainListGet(TLIBSZLIST **pListTrust)
{
    // The list itself must already exist, not just the pointer to it.
    if (!TLIBC_CHECK_ARG(((void *)0) != pListTrust) || !TLIBC_CHECK_ARG(NULL != *pListTrust))
        return -1;
    if (!TLIBCConfDefaultIsYes("supporttrustdomain")) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
        return -1;
    }
    if (TARVWinIsEnableTrustDomain() == 0) {
        char workgroup[128];
        if (TARVWinWorkgroupGet(workgroup, sizeof workgroup) != 0 || TLIBCSzListPush(pListTrust, workgroup) < 0)
            return -1;
        return 0;
    }
    constexpr const char *kDomainList = TARV_WIN_PRIVATE_DIR "domain_list";
    struct stat st;
    // The trust query runs only when stat fails on the file; a file that is there is used as it
    // stands, whatever its age.
    if (stat(kDomainList, &st) != 0 && TARVWinGetAllTrustDomain() != 0)
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        int err = 0;
        bool statFailed = false;
        tarv::file::FilePtr fp = tarv::file::OpenText(kDomainList, &st, &err, &statFailed);
        if (!fp) {
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return -1;
        }
        tarv::file::LineReader reader(fp.get());
        std::string line;
        while (reader.Next(line)) {
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            if (line.empty())
                continue;
            if (TLIBCSzListPush(pListTrust, line.c_str()) < 0) {
                TARV_LOG(LOG_ERR, "TLIBCSzListPush failed!! " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
                return -1;
            }
        }
        // Next also ends the loop on a read error, so Failed tells that from the end of the file.
        // Names pushed before a failure stay in the list.
        return reader.Failed() ? -1 : 0;
    });
}
