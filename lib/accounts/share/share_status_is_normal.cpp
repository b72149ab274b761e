/*
 * Answers 1 only if none of the four bits below is set; other bits don't count.
 */
#include "tarv/share.h"

int ShareStatusIsNormal(uint32_t status)
{
    constexpr uint32_t kMoveBits = TARV_SHARE_STATUS_LOCKED | TARV_SHARE_STATUS_ENCRYPTED |
                                   TARV_SHARE_STATUS_AUTODECRYPT | TARV_SHARE_STATUS_BLOCKED;
    return (status & kMoveBits) == 0 ? 1 : 0;
}
