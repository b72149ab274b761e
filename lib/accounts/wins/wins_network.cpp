/*
 * Starts the SMB service when blOn is exactly 1 and stops it for any other value; 1 means success
 * and -1 failure.
 */
#include "net/service_hooks.h"
#include "tarv/net.h"
#include "tarv/wins.h"

int TarvWinNetwork(int blOn)
{
    const TLIB_NET_SERVICE_RESULT r =
        tarv::net::NetService(TLIB_NET_SERVICE_SMB, blOn == 1 ? TLIB_NET_SERVICE_START : TLIB_NET_SERVICE_STOP);
    return r == TLIB_NET_SERVICE_RESULT_SMB ? 1 : -1;
}
