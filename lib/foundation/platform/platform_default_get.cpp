/*
 * Hands out a constant table of defaults, separate from g_tarvPlatform.
 */
#include "platform_internal.h"

static const TARV_PLATFORM kDefaultPlatform = TARV_PLATFORM_DEFAULTS;

const TARV_PLATFORM *TARVPlatformDefaultGet(void) { return &kDefaultPlatform; }
