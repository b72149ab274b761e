/* Compiled as C with warnings as errors: a function whose argument list or result type
 * moves away from what other programs of the appliance call it with fails this build. */
#include "public_callers.h"

#include "tarv/time.h"

static int (*const kUnpack)(const TARVSHAREPACK *, TARVSHARE **) = TARVShareDBUnPack;
static int (*const kEmid)(EBOX_HANDLE *, char *) = TARVEBoxHostInfoDeviceEMIDGet;
static int (*const kUnique)(EBOX_HANDLE *, char *) = TARVEBoxHostInfoDeviceUniqueGet;
static int (*const kZoneSet)(const char *) = TARVZoneSet;

int CallerShareUnpack(const TARVSHAREPACK *pack, TARVSHARE **ppShare)
{
    TARVSHARE *direct = NULL;
    int rc = TARVShareDBUnPack(pack, &direct);
    TARVShareFree(direct);
    if (rc != kUnpack(pack, ppShare))
        return -2;
    return rc;
}

int CallerEBoxEmid(EBOX_HANDLE *h, char *buf32)
{
    char buf[32];
    int rc = TARVEBoxHostInfoDeviceEMIDGet(h, buf);
    if (rc != kEmid(h, buf32))
        return -2;
    return rc;
}

int CallerEBoxUnique(EBOX_HANDLE *h, char *buf32)
{
    char buf[32];
    int rc = TARVEBoxHostInfoDeviceUniqueGet(h, buf);
    if (rc != kUnique(h, buf32))
        return -2;
    return rc;
}

int CallerZoneSet(const char *zone)
{
    int rc = TARVZoneSet(zone);
    if (rc != 1)
        return rc;
    return kZoneSet(zone);
}
