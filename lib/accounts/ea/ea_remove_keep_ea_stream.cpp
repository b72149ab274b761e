/*
 * Runs TARVEARemove with g_eaKeepEAStream raised, so that EARemoveFileMeta spares "TarvEAStream".
 */
#include "ea_internal.h"

int TARVEARemoveKeepEAStream(const char *szPath, int fsType)
{
    struct Switch {
        Switch() { g_eaKeepEAStream = true; }
        ~Switch() { g_eaKeepEAStream = false; }
    } keep;
    return TARVEARemove(szPath, fsType, nullptr);
}
