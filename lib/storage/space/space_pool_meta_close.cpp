/*
 * Closes a pool meta descriptor once; setting it to -1 makes a second call harmless.
 */
#include <unistd.h>

#include "tarv/space.h"

void TARVSpacePoolMetaClose(POOL_META *meta)
{
    if (meta == nullptr || meta->fd < 0)
        return;
    close(meta->fd);
    meta->fd = -1;
}
