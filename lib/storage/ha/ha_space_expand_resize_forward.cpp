/*
 * Passes a space's expand-resize with its device to the high-availability library; -1 if it cannot
 * be called.
 */
#include "ha/ha_internal.h"
#include "tarv/ha.h"

int TARVHASpaceExpandResizeForward(struct _tag_SPACE_INFO_ *pSpace, const char *szDevice)
{
    return tarv::ha::Forward<TARVHASpaceDeviceFn>("TARVHASpaceExpandResize", -1, pSpace, szDevice);
}
