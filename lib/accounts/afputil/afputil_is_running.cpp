/*
 * Answers 0 when runafp matches "no"; otherwise only a live afpd process gives 1.
 */
#include "tarv/afputil.h"
#include "tarv/conf.h"
#include "tarv/file.h"
#include "tarv/proc.h"

int TARVAFPUtilIsRunning(void)
{
    if (TLIBCFileCheckKeyValue(TLIB_INFO_CONF, "runafp", "no", 1) == 1)
        return 0;
    return TLIBCProcAliveByPidFile("/var/run/afpd.pid") == 1 ? 1 : 0;
}
