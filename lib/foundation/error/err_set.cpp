/*
 * Defines the shared error record and overwrites it whole; the file name is kept as a pointer, not
 * copied.
 */
#include "tarv/error.h"

#include "err_info.h"

TLIBERRINFO g_tlibErrInfo = {0, nullptr, 0};

void TLIBCErrSet(int code, const char *file, int line)
{
    g_tlibErrInfo.code = code;
    g_tlibErrInfo.file = file;
    g_tlibErrInfo.line = line;
}
