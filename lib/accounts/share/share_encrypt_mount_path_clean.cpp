#include <sys/random.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/log.h"
#include "tarv/share.h"
#include "tarv/volume.h"

namespace {

constexpr int kNameTries = 100;

// "<name>_" and six letters or digits, as mktemp makes them; where it is used, an empty
// folder made under it decides that no entry has it.
std::string UniqueName(const char *name)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned counter = 0;
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 20) ^ ++counter;
        for (unsigned char &b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string out = std::string(name) + "_";
    for (unsigned char b : bytes)
        out += kLetters[b % (sizeof kLetters - 1)];
    return out;
}

}  // namespace

int ShareEncryptMountPathClean(const char *szPath, const char *szName)
{
    if (szPath == nullptr || szName == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameter!");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!tarv::share::EncryptNameUsable(szName)) {
        TARV_LOG(LOG_ERR, "bad parameter!");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (rmdir(szPath) == 0 || errno == ENOENT)
        return 0;
    TARV_LOG(LOG_ERR, "failed to clean target path %s [%m]", szPath);

    // Whatever is still in the folder is never deleted: it moves aside on its volume under a
    // unique name. The name is made first; on the volume an empty folder made under it
    // holds it (another name is tried when one exists), and the rename replaces that folder.
    return tarv::OrOutOfMemory(-1, [&] {
        std::string unique = UniqueName(szName);
        TARV_LOG(LOG_ERR, "rename %s to %s", szPath, unique.c_str());
        VOLUME_PATH_INFO vol{};
        if (TARVVolumePathParse(szPath, &vol) != 0) {
            TARV_LOG(LOG_ERR, "failed to get volId from %s", szPath);
            TLIBC_ERR_SET(TLIB_ERR_NO_VOLUME_ROOT);
            return -1;
        }
        std::string target;
        for (int tries = 1;; ++tries) {
            target = std::string(vol.szRootPath) + "/" + unique;
            if (target.size() >= 4095) {
                TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
                return -1;
            }
            if (mkdir(target.c_str(), 0700) == 0)
                break;
            if (errno != EEXIST || tries == kNameTries) {
                TARV_LOG(LOG_ERR, "failed to move duplicated share[%s] to new name[%s]", szPath, target.c_str());
                TLIBC_ERR_SET(TLIB_ERR_MKDIR);
                return -1;
            }
            unique = UniqueName(szName);
            TARV_LOG(LOG_ERR, "rename %s to %s", szPath, unique.c_str());
        }
        if (TLIBCFileRename(szPath, target.c_str()) != 0) {
            TARV_LOG(LOG_ERR, "failed to move duplicated share[%s] to new name[%s]", szPath, target.c_str());
            rmdir(target.c_str());
            TLIBC_ERR_SET(TLIB_ERR_RENAME);
            return -1;
        }
        TARVLogSet1(1, 3, 0x11100a04, szName, nullptr, nullptr, nullptr);
        const int notified = tarv::OrOutOfMemory(-1, [&] {
            return tarv::share::EncryptToolRun({"/usr/tarv/bin/tarvvxmnotify", "@administrators", "syschecker:title",
                                                "syschecker:service_link_invalid", szName},
                                               nullptr, nullptr, tarv::share::kEncryptToolTimeoutMs);
        });
        if (notified != 0)
            TARV_LOG(LOG_ERR, "failed to notify the administrators of share[%s]", szName);
        return 0;
    });
}
