/*
 * Looks up one key in an information file, turning a positive library result into 1 and others
 * into 0.
 */
#include "ebox_internal.h"
#include "tarv/file.h"

int EBoxInfoKeyGet(const char *szKey, const char *szInfoPath, char *szBuf, int cbBuf)
{
    if (szKey == nullptr || szInfoPath == nullptr || szBuf == nullptr || cbBuf <= 0)
        return 0;
    return TLIBCFileGetKeyValue(szInfoPath, szKey, szBuf, cbBuf, 0) > 0 ? 1 : 0;
}
