/*
 * Returns the code last stored in the process-wide error record.
 */
#include "err_info.h"

int TLIBCErrGet(void) { return g_tlibErrInfo.code; }
