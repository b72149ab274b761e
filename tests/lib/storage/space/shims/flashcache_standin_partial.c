/* The flash-cache stand-in without TARVFlashCacheCacheSizeGet. */
#define FC_STANDIN_PARTIAL
#include "flashcache_standin.c"
