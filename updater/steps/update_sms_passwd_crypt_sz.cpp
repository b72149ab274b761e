// Reads the stored password, has OldScrambledToEncrypted convert it and writes the result back
// under the same key.
#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include "common/log.h"
#include "password_forms.h"
#include "tarv/file.h"
#include "updater/config_steps.h"
#include "updater/service_conf_paths.h"

namespace {

constexpr int kPassSize = 4095;

}  // namespace

// Build 2205 moved the SMS service's password to the library's encrypted text form.
int UpdateSmsPasswdCryptSz(void)
{
    char stored[kPassSize] = {0};
    // A password that cannot be read counts as nothing to convert, so the step succeeds.
    if (TLIBCFileGetSectionValue(UPDT_SMS_CONF, UPDT_SMS_SECTION, "passwd", stored, sizeof(stored)) < 0)
        return 0;
    char encrypted[kPassSize] = {0};
    // Failing here comes before the write, so the stored value is kept.
    if (!updater::steps::OldScrambledToEncrypted(stored, encrypted, sizeof(encrypted)))
        return -1;
    if (TLIBCFileSetSectionValue(UPDT_SMS_CONF, UPDT_SMS_SECTION, "passwd", encrypted, "%s=\"%s\"\n") < 0) {
        TARV_LOG(LOG_ERR, "TLIBCFileSetKeyValue failed");
        return -1;
    }
    return 0;
}
