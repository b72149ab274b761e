/*
 * Starts the SMB service when blOn is 1, stops it for any other value.
 */
#include "tarv/service.h"
#include "tarv/wins.h"

int TarvWinNetwork(int blOn)
{
    const TLIB_NET_SERVICE_RESULT r =
        TLIBNetService(TLIB_NET_SERVICE_SMB, blOn == 1 ? TLIB_NET_SERVICE_START : TLIB_NET_SERVICE_STOP, nullptr);
    return r == TLIB_NET_SERVICE_RESULT_SMB ? 1 : -1;
}
