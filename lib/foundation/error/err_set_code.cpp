/*
 * Records a bare code and clears the location, so an earlier one is not paired with it.
 */
#include "err_info.h"

void TLIBCErrSetCode(int code)
{
    g_tlibErrInfo.code = code;
    g_tlibErrInfo.file = nullptr;
    g_tlibErrInfo.line = 0;
}
