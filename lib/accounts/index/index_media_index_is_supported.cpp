/*
 * Answers whether the media index is used at all: 1 when any of four support settings is yes,
 * worked out once and kept for the process.
 */
#include <cstdint>

#include "tarv/index.h"

namespace {

int32_t g_mediaIndex = -1;

}  // namespace

int TARVIndexMediaIndexIsSupported(void)
{
    TARVIndexSupportInit();
    if (g_mediaIndex == -1)
        g_mediaIndex = IndexSupportPhotoGet() == 1 || IndexSupportMediaServiceGet() == 1 || IndexSupportVideoGet() == 1 ||
                               IndexSupportPhotoPersonalGet() == 1
                           ? 1
                           : 0;
    return g_mediaIndex;
}
