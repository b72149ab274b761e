// The constant table behind TARVSystemPatchFileGet, for its tests.
#ifndef TARV_LIB_SYSTEM_INTERNAL_H
#define TARV_LIB_SYSTEM_INTERNAL_H

#include "tarv/system.h"

// File names in the patch directory, one NUL-terminated name per 64-byte slot.
extern "C" {
extern const char SystemPatchFileTable[TARV_SYSTEM_PATCH_FILE_COUNT][TARV_SYSTEM_PATCH_FILE_NAME_SIZE];
}

#endif
