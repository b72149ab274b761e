/*
 * Frees one host record and its two texts, but not the records linked after it.
 */
#include <cstdlib>

#include "service/service_internal.h"

void VHostInfoFree(TARV_VHOST_INFO *host)
{
    if (host == nullptr)
        return;
    free(host->serverName);
    free(host->documentRoot);
    free(host);
}
