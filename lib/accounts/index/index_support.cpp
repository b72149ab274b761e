/*
 * Reads the index support settings from the defaults file, each once, and answers from memory
 * afterwards. TARVIndexSupportInit fills all the caches; a getter called earlier fills its own.
 */
#include <strings.h>

#include <cstdint>

#include "tarv/file.h"
#include "tarv/index.h"

namespace {

constexpr char kDefaults[] = "/etc.defaults/tarvinfo.conf";

// The answers are the factory's, fixed for the life of the process.
int32_t g_photo = -1, g_mediaService = -1, g_video = -1, g_photoPersonal = -1, g_fileIndex = -1;

int Cached(int32_t *cache, const char *key)
{
    // -1 means not asked yet. The 0 is stored before the lookup, so a missing file or key is
    // remembered as no and not looked up again; "YES" counts as yes.
    if (*cache == -1) {
        *cache = 0;
        char value[16];
        if (TLIBCFileGetKeyValue(kDefaults, key, value, sizeof value, 0) > 0 && strcasecmp(value, "yes") == 0)
            *cache = 1;
    }
    return *cache;
}

}  // namespace

int IndexSupportPhotoGet(void) { return Cached(&g_photo, "supportphoto"); }
int IndexSupportMediaServiceGet(void) { return Cached(&g_mediaService, "supportmediaservice"); }
int IndexSupportVideoGet(void) { return Cached(&g_video, "supportfilmdeck"); }
int IndexSupportPhotoPersonalGet(void) { return Cached(&g_photoPersonal, "supportphotopersonal"); }
int IndexSupportFileIndexGet(void) { return Cached(&g_fileIndex, "supportfileindex"); }

int TARVIndexSupportInit(void)
{
    IndexSupportPhotoGet();
    IndexSupportMediaServiceGet();
    IndexSupportVideoGet();
    IndexSupportPhotoPersonalGet();
    IndexSupportFileIndexGet();
    return 0;
}
