#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include <cstring>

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
    // Every scrambled byte is encoded: a zero among them is part of the password.
    const char *text = TARVStrCrypt(plain, reinterpret_cast<char *>(scrambled), &cbScrambled) == 0
                           ? TARVEncodingBase64EncodeBuf(scrambled, n)
                           : nullptr;
    if (text == nullptr || TLIBCFileSetKeyValue(TLIB_INFO_CONF, "eventpasscrypted", text, TLIB_INFO_LINE_FORMAT) < 0) {
        TARV_LOG(LOG_ERR, "TLIBCFileSetKeyValue failed");
        ret = -1;
    } else if (TLIBCFileRemoveKey(TLIB_INFO_CONF, "eventpass") < 0) {
        TARV_LOG(LOG_ERR, "TLIBCFileRemoveKey failed");
        ret = -1;
    }
    explicit_bzero(plain, sizeof(plain));
    explicit_bzero(scrambled, sizeof(scrambled));
    return ret;
}
