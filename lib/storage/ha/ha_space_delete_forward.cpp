/*
 * Has the high-availability library delete a space; -1 if it cannot be called.
 */
#include "ha/ha_internal.h"
#include "tarv/ha.h"

int TARVHASpaceDeleteForward(struct _tag_SPACE_INFO_ *pSpace)
{
    return tarv::ha::Forward<TARVHASpaceDeleteFn>("TARVHASpaceDelete", -1, pSpace);
}
