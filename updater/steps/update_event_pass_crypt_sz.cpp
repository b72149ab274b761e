#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "password_forms.h"
#include "tarv/conf.h"
#include "tarv/file.h"
#include "updater/config_steps.h"

namespace {

constexpr int kPassSize = 4096;

}  // namespace

// Build 2205 moved the mail notification's password to the library's encrypted text form.
int UpdateEventPassCryptSz(void)
{
    char stored[kPassSize] = {0};
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, "eventpasscrypted", stored, sizeof(stored), 0) <= 0)
        return 0;
    char encrypted[kPassSize] = {0};
    if (!updater::steps::OldScrambledToEncrypted(stored, encrypted, sizeof(encrypted)))
        return -1;
    if (TLIBCFileSetKeyValue(TLIB_INFO_CONF, "eventpasscrypted", encrypted, TLIB_INFO_LINE_FORMAT) < 0) {
        TARV_LOG(LOG_ERR, "TLIBCFileSetKeyValue failed");
        return -1;
    }
    return 0;
}
