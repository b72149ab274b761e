/*
 * Returns the recorded file name pointer, null after TLIBCErrSetCode.
 */
#include "err_info.h"

const char *TLIBCErrGetFile(void) { return g_tlibErrInfo.file; }
