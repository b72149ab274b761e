/* The flash-cache stand-in without TARVFlashCacheStatGet. */
#define FC_STANDIN_NOSTAT
#include "flashcache_standin.c"
