/* The flash-cache stand-in without TARVFlashCacheConfigSet. */
#define FC_STANDIN_NOSET
#include "flashcache_standin.c"
