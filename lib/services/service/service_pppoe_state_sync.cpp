/*
 * Runs the running check with fix on, correcting a stale "yes".
 */
#include "tarv/service.h"

int TLIBServicePPPoEStateSync(void) { return TLIBServicePPPoEIsRunning(1); }
