/*
 * Passes a DRBD name query to the high-availability library; -1 if it cannot be called.
 */
#include "ha/ha_internal.h"
#include "tarv/ha.h"

int TARVDrbdNameGetForward(struct _tag_SPACE_INFO_ *pSpace, char *buf, int cbBuf)
{
    return tarv::ha::Forward<TARVDrbdNameGetFn>("TARVDrbdNameGet", -1, pSpace, buf, cbBuf);
}
