/*
 * Has the high-availability library create a space on a device; -1 if it cannot be called.
 */
#include "ha/ha_internal.h"
#include "tarv/ha.h"

int TARVHASpaceCreateForward(struct _tag_SPACE_INFO_ *pSpace, const char *szDevice)
{
    return tarv::ha::Forward<TARVHASpaceDeviceFn>("TARVHASpaceCreate", -1, pSpace, szDevice);
}
