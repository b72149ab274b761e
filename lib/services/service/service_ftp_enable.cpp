/*
 * Stores the FTP switch before running the script, so a failed store leaves the server as it was.
 */
#include "proc/service_script.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/service.h"

int TLIBServiceFTPEnable(int on)
{
    if (!TLIBC_CHECK_ARG(on == 1 || on == 0))
        return -1;
    if (TLIBCINFOSetKeyValue("runftpd", on ? "yes" : "no") != 0)
        return -1;
    return tarv::proc::RunServiceScript("S99ftpd.sh", {on ? "start" : "stop"}) < 0 ? -1 : 0;
}
