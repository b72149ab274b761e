/*
 * Adds up the sectors of a disk that data can't use, with the request's flags choosing the parts:
 * the system reserve, the logical reserve and the tail beyond the last alignment boundary. Errors
 * return 0, which is also the sum when nothing is reserved, so callers can't tell the two apart by
 * the value.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/partition.h"
#include "tarv/space.h"

namespace {

uint64_t SystemReserve(int version)
{
    switch (version) {
    case 1:
        return SPACE_SYSTEM_RESERVE_V1;
    case 2:
        return SPACE_SYSTEM_RESERVE_V2;
    case 6:
        return SPACE_SYSTEM_RESERVE_V6;
    default:
        return SPACE_SYSTEM_RESERVE_DEFAULT;
    }
}

}  // namespace

uint64_t TARVSpaceDiskReservedSizeGet(const SPACE_DISK_RESERVED *request)
{
    if (request == nullptr || ((request->flags & SPACE_RESERVED_REMAINDER) != 0 && request->ullDiskSize == 0)) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return 0;
    }
    uint64_t total = 0;
    if ((request->flags & SPACE_RESERVED_SYSTEM) != 0) {
        int version = 0;
        // A version given by the caller wins; the running system's layout is looked up only
        // without one.
        if (request->pLayoutVersion != nullptr) {
            version = *request->pLayoutVersion;
        } else if (TARVPartitionSystemLayoutGet(&version) != 0) {
            TARV_LOG(LOG_ERR, "Failed to get layout partition, errno=0x%X", TLIBCErrGet());
            return 0;
        }
        total += SystemReserve(version);
    }
    if ((request->flags & SPACE_RESERVED_LOGICAL) != 0)
        total += SPACE_LOGICAL_RESERVE;
    // With an alignment of 8, for example, a disk of 1003 sectors would add 3 here.
    if ((request->flags & SPACE_RESERVED_REMAINDER) != 0)
        total += request->ullDiskSize % SPACE_ALIGN_SECTOR;
    return total;
}
