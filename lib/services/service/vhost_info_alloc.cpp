/*
 * Allocates a zeroed host record, so VHostInfoFree can take it however little has been filled in;
 * null when memory is short.
 */
#include <cstdlib>

#include "service/service_internal.h"

TARV_VHOST_INFO *VHostInfoAlloc(void)
{
    return static_cast<TARV_VHOST_INFO *>(calloc(1, sizeof(TARV_VHOST_INFO)));
}
