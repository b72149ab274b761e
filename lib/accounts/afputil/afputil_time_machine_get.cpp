/*
 * Looks up the Time Machine share for the set and delete functions: 1 with the name in buf, 0 when
 * there is none, -1 on failure. buf is written only on 1.
 */
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "tarv/afputil.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"

int TARVAFPUtilTimeMachineGet(char *buf, int cbBuf)
{
    if (buf == nullptr || cbBuf <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    char name[492] = "";
    const int got = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "time_machine_share", name, sizeof name, 0);
    if (got < 0) {
        TARV_LOG(LOG_ERR, "Failed to TLIBCFileGetKeyValue 'time_machine_share', errno=0x%X", TLIBCErrGet());
        return -1;
    }
    // An empty value, which TARVAFPUtilTimeMachineDel stores, counts as no share.
    if (got == 0 || name[0] == '\0') {
        TARV_LOG(LOG_DEBUG, "key time_machine_share is not found");
        return 0;
    }
    const size_t len = std::strlen(name);
    // The extra byte is the NUL: a 5-byte name needs cbBuf of 6.
    if (len + 1 > static_cast<size_t>(cbBuf)) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    std::memcpy(buf, name, len + 1);
    return 1;
}
