/*
 * Releases a disk record with free, matching the calloc in TARVDiskInfoGet.
 */
#include <cstdlib>

#include "tarv/disk.h"

void TARVDiskInfoFree(DISK_INFO *pInfo) { free(pInfo); }
