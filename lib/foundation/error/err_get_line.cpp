/*
 * Returns the recorded source line, 0 when only a code was set.
 */
#include "err_info.h"

int TLIBCErrGetLine(void) { return g_tlibErrInfo.line; }
