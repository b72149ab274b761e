/*
 * Asks the high-availability library for a partition's size; here 0, not -1, stands for failure.
 */
#include "ha/ha_internal.h"
#include "tarv/ha.h"

unsigned long long TARVHAGetPartitionSizeForward(const char *szDisk, int partNo)
{
    return tarv::ha::Forward<TARVHAGetPartitionSizeFn, unsigned long long>("TARVHAGetPartitionSize", 0ULL, szDisk, partNo);
}
