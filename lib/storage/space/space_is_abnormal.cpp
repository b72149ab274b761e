#include "tarv/space.h"

int SpaceIsAbnormal(const SPACE_INFO *space)
{
    if (space == nullptr)
        return 1;
    if (space->status <= 0)
        return 0;
    // A degraded array alone still serves its data.
    const int abnormal = SPACE_STATUS_CRASHED | SPACE_STATUS_VG_ABNORMAL | SPACE_STATUS_BUILD_FAIL;
    return (space->status & abnormal) != 0 ? 1 : 0;
}
