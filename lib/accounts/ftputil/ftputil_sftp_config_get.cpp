/*
 * Fills the parts of an SFTP configuration that flags selects: the settings, the chroot user list,
 * or both. It frees the anonymousRoot and chrootUsers it replaces, so pCfg must be zeroed or
 * validly filled before the first call. A failure in the settings returns -1, whereas a failed
 * user list is only logged and leaves chrootUsers null.
 */
#include <stdlib.h>
#include <string.h>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/ftputil.h"

int TARVFTPUtilSFTPConfigGet(int flags, TARVSFTPCONFIG *pCfg)
{
    if (pCfg == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    if (flags & TARV_SFTP_CONFIG_SETTINGS) {
        TARVFTPCONFIG ftp;
        if (TARVFTPUtilFTPConfigGet(&ftp) < 0) {
            TARV_LOG(LOG_ERR, "Failed to get ftp config. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        char port[16] = "";
        if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, "sftpPort", port, sizeof(port), 0) < 0) {
            TARV_LOG(LOG_ERR, "Failed to get sftpPort of tarvinfo.conf. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        // Copied before pCfg is touched, so a failure up to here keeps the old settings.
        char *anonymousRoot = nullptr;
        if (ftp.anonymousRoot[0] != '\0' && (anonymousRoot = strdup(ftp.anonymousRoot)) == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        free(pCfg->anonymousRoot);
        pCfg->anonymousRoot = anonymousRoot;
        pCfg->enabled = TLIBCFileCheckKeyValue(TLIB_INFO_CONF, "runsftp", "yes", 0);
        pCfg->userChroot = ftp.userChroot;
        pCfg->anonymousLogin = ftp.anonymousLogin;
        pCfg->anonymousChroot = ftp.anonymousChroot;
        pCfg->xferLog = ftp.xferLog;
        char *end = nullptr;
        const long n = strtol(port, &end, 10);
        // "2222" is taken as it is; an empty text, "0" or "70000" gives 22.
        pCfg->port = (end == port || n <= 0 || n > 65535) ? 22 : static_cast<int32_t>(n);
    }
    if (flags & TARV_SFTP_CONFIG_CHROOT_USERS) {
        TLIBSZLIST *list = TLIBCSzListAlloc(1024);
        if (list == nullptr) {
            TARV_LOG(LOG_ERR, "Failed to malloc for list. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        } else if (TARVFTPUtilChrootUserEnum(&list) < 0) {
            TARV_LOG(LOG_ERR, "Failed to get chroot user list. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            // The enumeration may have replaced the pointer, so list is freed, not a copy taken
            // earlier.
            TLIBCSzListFree(list);
            list = nullptr;
        }
        // The old list goes even when the new one failed, so outdated users are not kept.
        TLIBCSzListFree(pCfg->chrootUsers);
        pCfg->chrootUsers = list;
    }
    return 0;
}
