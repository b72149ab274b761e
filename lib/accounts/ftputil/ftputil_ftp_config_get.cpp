/*
 * Collects the FTP settings from the configuration file into a TARVFTPCONFIG. Text values are read
 * straight into the struct, while yes/no and numeric keys run through two tables that pair a key
 * with its field. SslMode combines several keys into one mode. A failed read through Read ends the
 * call with -1 and a partly filled struct, so the result counts only when 0 is returned.
 */
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/ftputil.h"

namespace {

// Reads one key into buf ("" when absent or empty): false when the read failed.
bool Read(const char *key, char *buf, int cbBuf)
{
    // Emptied first, so that a missing key cannot show the previous key's value in a shared
    // buffer.
    buf[0] = '\0';
    return TLIBCFileGetKeyValue(TLIB_INFO_CONF, key, buf, cbBuf, 0) >= 0;
}

bool IsYes(const char *v) { return strcmp(v, "yes") == 0; }

// Read errors do not reach the caller; they count like a missing key.
int SslMode()
{
    char enable[256] = "", run[256] = "", only[256] = "";
    const bool hasEnable = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "ftpenablessl", enable, sizeof(enable), 0) > 0;
    // A service that is not running outranks the mode: ftpenablessl "both" with runftpd "no" still
    // gives TARV_FTP_SSL_OFF.
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, "runftpd", run, sizeof(run), 0) <= 0 || strcasecmp(run, "yes") != 0)
        return TARV_FTP_SSL_OFF;
    if (!hasEnable) {
        // Older settings: TLS only, or both.
        if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, "ftponlyssl", only, sizeof(only), 0) > 0 &&
            strcasecmp(only, "yes") == 0)
            return TARV_FTP_SSL_ONLYSECURE;
        return TARV_FTP_SSL_BOTH;
    }
    if (strcasecmp(enable, "nosecure") == 0)
        return TARV_FTP_SSL_NOSECURE;
    if (strcasecmp(enable, "onlysecure") == 0)
        return TARV_FTP_SSL_ONLYSECURE;
    if (strcasecmp(enable, "both") == 0)
        return TARV_FTP_SSL_BOTH;
    // Any other text, even "yes", turns TLS off.
    return TARV_FTP_SSL_OFF;
}

}  // namespace

int TARVFTPUtilFTPConfigGet(TARVFTPCONFIG *pCfg)
{
    if (!TLIBC_CHECK_ARG(nullptr != pCfg))
        return -1;
    memset(pCfg, 0, sizeof(*pCfg));
    char v[256];
    if (!Read("ftpport", pCfg->port, sizeof(pCfg->port)))
        return -1;
    if (pCfg->port[0] == '\0')
        strcpy(pCfg->port, "21");
    if (!Read("ftpanonymousroot", pCfg->anonymousRoot, sizeof(pCfg->anonymousRoot)))
        return -1;

    struct Flag {
        const char *key;
        int32_t *field;
    };
    const Flag flags[] = {
        {"ftpflowcontrol", &pCfg->flowControl},       {"ftpanonymouslogin", &pCfg->anonymousLogin},
        {"ftpanonymouschroot", &pCfg->anonymousChroot}, {"ftpsupportutf8", &pCfg->utf8},
        {"ftpxferlog", &pCfg->xferLog},               {"ftpUserChroot", &pCfg->userChroot},
    };
    const Flag numbers[] = {
        {"ftpmaxuploadrate", &pCfg->maxUploadRate}, {"ftpmaxdownloadrate", &pCfg->maxDownloadRate},
        {"ftplowport", &pCfg->pasvLowPort},         {"ftphighport", &pCfg->pasvHighPort},
        {"ftpmaxconnperip", &pCfg->maxConnPerIp},
    };
    if (!Read("ftp_trans_ext_ip", v, sizeof(v)))
        return -1;
    // Case is ignored here, unlike in the flags below: "YES" gives 1 for this key but 0 for those.
    pCfg->externalIp = strcasecmp(v, "yes") == 0 ? 1 : 0;
    for (const Flag &f : flags) {
        if (!Read(f.key, v, sizeof(v)))
            return -1;
        *f.field = IsYes(v) ? 1 : 0;
    }
    // A missing key gives 0, and text behind the digits is dropped: "20x" gives 20. No range is
    // checked here.
    for (const Flag &n : numbers) {
        if (!Read(n.key, v, sizeof(v)))
            return -1;
        *n.field = static_cast<int32_t>(strtol(v, nullptr, 10));
    }
    pCfg->sslMode = SslMode();
    pCfg->fxp = TLIBCFileCheckKeyValue(TLIB_INFO_CONF, "ftp_enable_fxp", "yes", 0);
    return 0;
}
