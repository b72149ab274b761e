/*
 * Adds the names from the FTP chroot file to the caller's list, which must already be allocated.
 * Plain names go straight into it; names with a backslash are gathered in a second list and merged
 * at the end, and only when enableduserhome is "yes". Both lists are in caseless order while they
 * fill, and the caller's is set back to unsorted before the merge or an early return.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/ftputil.h"
#include "tarv/list.h"

int TARVFTPUtilChrootUserEnum(TLIBSZLIST **ppList)
{
    if (ppList == nullptr || *ppList == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::ListOwner domain(TLIBCSzListAlloc(1024));
    if (domain.p == nullptr) {
        syslog(LOG_ERR, "%s (%d) Failed to malloc for list.", __FILE_NAME__, __LINE__);
        return -1;
    }
    TLIBCSzListSort(*ppList, TLIB_LIST_SORT_CASELESS);
    TLIBCSzListSort(domain.p, TLIB_LIST_SORT_CASELESS);
    const bool withDomain = TLIBCFileCheckKeyValue(TLIB_INFO_CONF, "enableduserhome", "yes", 0) == 1;

    tarv::FilePtr fp(fopen(TARV_FTP_CHROOT_CONF, "re"));
    if (!fp) {
        // A missing file means nothing to add, not an error.
        if (errno == ENOENT) {
            TLIBCSzListSort(*ppList, TLIB_LIST_SORT_NONE);
            return 0;
        }
        syslog(LOG_ERR, "%s(%d) fopen failed!! err=[%s]\n", __FILE_NAME__, __LINE__, strerror(errno));
        TLIBCSzListSort(*ppList, TLIB_LIST_SORT_NONE);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    char *line = nullptr;
    size_t cap = 0;
    ssize_t len;
    int ret = 0;
    while ((len = getline(&line, &cap, fp.get())) >= 0) {
        if (len == 0 || line[0] == '\n' || line[0] == '#')
            continue;
        // The last line of a file may lack the newline, so it is cut only if present.
        if (line[len - 1] == '\n')
            line[len - 1] = '\0';
        const bool isDomain = strchr(line, '\\') != nullptr;
        if (isDomain && !withDomain)
            continue;
        // Takes the address of the list pointer, so callers should go on with *ppList, not with a
        // saved copy.
        if (TLIBCSzListPush(isDomain ? domain.addr() : ppList, line) < 0) {
            syslog(LOG_ERR, "%s(%d) TLIBCSzListPush failed!! err=[%d]", __FILE_NAME__, __LINE__, TLIBCErrGet());
            ret = -1;
            break;
        }
    }
    free(line);
    TLIBCSzListSort(*ppList, TLIB_LIST_SORT_NONE);
    TLIBCSzListSort(domain.p, TLIB_LIST_SORT_NONE);
    if (ret < 0)
        return -1;
    if (withDomain && TLIBCSzListOr(ppList, domain.p, 0) == nullptr)
        return -1;
    // Counts the whole list, including names it held on entry.
    return (*ppList)->nItem;
}
