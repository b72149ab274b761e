#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include <cstring>
#include <vector>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/crypt.h"
#include "tarv/encoding.h"
#include "tarv/file.h"
#include "updater/config_steps.h"

namespace {

constexpr int kPassSize = 4095;

}  // namespace

// Build 2178 stopped keeping the mail notification's password in plain text.
int UpdateEventPassCrypt(void)
{
    char plain[kPassSize] = {0};
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, "eventpass", plain, sizeof(plain), 0) <= 0)
        return 0;
    unsigned char scrambled[kPassSize] = {0};
    int cbScrambled = sizeof(scrambled);
    const int n = static_cast<int>(strlen(plain));
    int ret = 0;
    // Every scrambled byte is encoded, into room for all of them: a zero among them is part
    // of the password, and a text cut short would be stored in its place.
    const size_t cbText = static_cast<size_t>((n + 2) / 3) * 4 + 1;
    std::vector<char> text(cbText, '\0');
    const bool converted =
        TARVStrCrypt(plain, reinterpret_cast<char *>(scrambled), &cbScrambled) == 0 &&
        TARVEncodingBase64Encode(scrambled, n, text.data(), static_cast<int>(cbText), 0, 0) == 1 &&
        strlen(text.data()) == cbText - 1;
    if (!converted ||
        TLIBCFileSetKeyValue(TLIB_INFO_CONF, "eventpasscrypted", text.data(), TLIB_INFO_LINE_FORMAT) < 0) {
        TARV_LOG(LOG_ERR, "TLIBCFileSetKeyValue failed");
        ret = -1;
    } else if (TLIBCFileRemoveKey(TLIB_INFO_CONF, "eventpass") < 0) {
        TARV_LOG(LOG_ERR, "TLIBCFileRemoveKey failed");
        ret = -1;
    }
    explicit_bzero(plain, sizeof(plain));
    explicit_bzero(scrambled, sizeof(scrambled));
    explicit_bzero(text.data(), text.size());
    return ret;
}
