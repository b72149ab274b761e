/*
 * Queues a media-index change without a line prefix, by the rules of TARVIndexIndexAddEx.
 */
#include "tarv/index.h"

int TARVIndexIndexAdd(const char *szPath, const char *szPath2, int op)
{
    return TARVIndexIndexAddEx(szPath, szPath2, op, nullptr, 0);
}
