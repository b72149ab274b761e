// The three on/off settings of the FTP server share this file.
#include <strings.h>

#include "tarv/conf.h"
#include "tarv/file.h"
#include "tarv/ftputil.h"

int TARVFTPUtilUmaskIsEnabled(void) { return TLIBCFileCheckKeyValue(TLIB_INFO_CONF, "ftp_enable_umask", "yes", 0); }

int TARVFTPUtilAsciiModeIsEnabled(void)
{
    return TLIBCFileCheckKeyValue(TLIB_INFO_CONF, "ftp_enable_ascii_mode", "yes", 0);
}

int TARVFTPUtilFipsIsEnabled(void)
{
    char v[16] = "";
    const int ret = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "ftp_enable_fips", v, sizeof(v), 0);
    if (ret < 0)
        return -1;
    return ret > 0 && strcasecmp(v, "yes") == 0 ? 1 : 0;
}
