/*
 * Sends a log message through the high-availability library; -1 if it cannot be called.
 */
#include "ha/ha_internal.h"
#include "tarv/ha.h"

int HALogMessageSendForward(int logType, int level, const char *text, const char *user)
{
    return tarv::ha::Forward<HALogMessageFn>("HALogMessageSend", -1, logType, level, text, user);
}
