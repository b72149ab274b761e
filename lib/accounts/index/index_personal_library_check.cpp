/*
 * Decides whether a path's changes are for the media index. Recycle bins are ruled out first; a
 * path under homes can qualify through a user's photo or music folder when that package's setting
 * is on, and otherwise the media index setting of its share decides.
 */
#include <strings.h>

#include <cstring>
#include <string>

#include "index/share_hooks.h"
#include "tarv/file.h"
#include "tarv/index.h"

namespace {

bool SettingIsYes(const char *file, const char *key)
{
    char value[16];
    return TLIBCFileGetKeyValue(file, key, value, sizeof value, 0) > 0 && strcasecmp(value, "yes") == 0;
}

// "/volume<...>/homes/...": the second component is "homes" (case ignored).
bool InHomes(const char *path)
{
    if (strncmp(path, "/volume", 7) != 0)
        return false;
    const char *second = strchr(path + 1, '/');
    if (second == nullptr)
        return false;
    ++second;
    // strchrnul lets the path end right after "homes"; the length test keeps "homes2" out.
    const char *end = strchrnul(second, '/');
    return static_cast<size_t>(end - second) == 5 && strncasecmp(second, "homes", 5) == 0;
}

}  // namespace

int IndexPersonalLibraryCheck(const char *szPath, int *pInRecycle)
{
    if (szPath == nullptr)
        return 0;
    const bool home = InHomes(szPath);
    const int rec = tarv::index::IsShareRecycle(szPath);
    // Written before the early return, so that a caller can tell a recycle bin from a path that is
    // merely not indexed; a null szPath leaves it untouched.
    if (pInRecycle != nullptr)
        *pInRecycle = rec;
    if (rec != 0)
        return 0;
    if (home) {
        if (SettingIsYes("/var/packages/PictureDeck/etc/settings.conf", "runpersonalpicturedeck") &&
            IndexPersonalFolderMatch(szPath, "photo", nullptr, 0) == 1)
            return 1;
        if (SettingIsYes("/var/packages/SoundDeck/etc/audio.conf", "enable_personal_library") &&
            IndexPersonalFolderMatch(szPath, "music", nullptr, 0) == 1)
            return 1;
    }
    tarv::index::PathShare share;
    return tarv::index::ShareOfPath(szPath, &share) && share.mediaIndexed ? 1 : 0;
}
