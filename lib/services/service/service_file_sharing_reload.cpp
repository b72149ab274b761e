/*
 * Reloads the five file sharing protocols with one combined mask in a single call.
 */
#include "tarv/service.h"

int TLIBServiceFileSharingReload(void)
{
    return TLIBNetService(TLIB_NET_SERVICE_AFP | TLIB_NET_SERVICE_SMB | TLIB_NET_SERVICE_FTP | TLIB_NET_SERVICE_NFS |
                              TLIB_NET_SERVICE_SFTP,
                          TLIB_NET_SERVICE_RELOAD, nullptr);
}
