/*
 * Reports whether the host's EMID is exactly the string 0.
 */
#include <cstring>

#include "ebox_internal.h"

int EBoxHostIsUnitHead(EBOX_HANDLE *h)
{
    char emid[32];
    return h != nullptr && TARVEBoxHostInfoDeviceEMIDGet(h, emid) && strcmp(emid, "0") == 0;
}
