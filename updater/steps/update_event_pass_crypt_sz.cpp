#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include <cstring>
#include <vector>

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
    // The stored form is read whole: the build before writes it for passwords of up to
    // 4,094 bytes, and one too long for the encrypted form's buffer must fail with a line,
    // not pass for an absent key and keep its old form without a word.
    const int cbStored = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "eventpasscrypted", nullptr, 0, 0);
    if (cbStored <= 0)
        return 0;
    std::vector<char> stored(static_cast<size_t>(cbStored), '\0');
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, "eventpasscrypted", stored.data(), cbStored, 0) <= 0)
        return 0;
    char encrypted[kPassSize] = {0};
    const bool converted = updater::steps::OldScrambledToEncrypted(stored.data(), encrypted, sizeof(encrypted));
    explicit_bzero(stored.data(), stored.size());
    if (!converted)
        return -1;
    if (TLIBCFileSetKeyValue(TLIB_INFO_CONF, "eventpasscrypted", encrypted, TLIB_INFO_LINE_FORMAT) < 0) {
        TARV_LOG(LOG_ERR, "TLIBCFileSetKeyValue failed");
        return -1;
    }
    return 0;
}
