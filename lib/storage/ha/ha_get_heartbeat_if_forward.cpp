/*
 * Asks the high-availability library for the heartbeat interface; -1 if it cannot be called.
 */
#include "ha/ha_internal.h"
#include "tarv/ha.h"

int HAGetHeartbeatIFForward(char *buf, int cbBuf)
{
    return tarv::ha::Forward<HAGetHeartbeatIFFn>("HAGetHeartbeatIF", -1, buf, cbBuf);
}
