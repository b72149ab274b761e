/*
 * Holds the modifiable table; callers get a read-only view of it.
 */
#include "platform_internal.h"

TARV_PLATFORM g_tarvPlatform = TARV_PLATFORM_DEFAULTS;

const TARV_PLATFORM *TARVPlatformGet(void) { return &g_tarvPlatform; }
