/*
 * Builds the directory for a host number, 7 giving host7/, for EBoxHostIsPM.
 */
#include <cstdio>

#include "tarv/ebox.h"

int EBoxHostIsPMByNum(unsigned int hostNo)
{
    char dir[64];
    snprintf(dir, sizeof(dir), EBOX_SCSI_HOST_DIR "host%u/", hostNo);
    return EBoxHostIsPM(dir);
}
