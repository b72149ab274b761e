/*
 * Deletes an SSD cache by passing its path to TARVSpaceDelete.
 */
#include "tarv/space.h"

int TARVSpaceSSDCacheDelete(const char *spacePath) { return TARVSpaceDelete(spacePath); }
