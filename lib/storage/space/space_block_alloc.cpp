/*
 * Creates, frees and clears the in-memory TARV_BLOCK record, which owns its list of RAID UUIDs. A
 * reset keeps that list object and empties it, so a block can be refilled without a new
 * allocation.
 */
#include <syslog.h>

#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "tarv/space.h"

TARV_BLOCK *TARVSpaceBlockAlloc(void)
{
    auto *block = static_cast<TARV_BLOCK *>(calloc(1, sizeof(TARV_BLOCK)));
    if (block == nullptr) {
        TARV_LOG(LOG_ERR, "failed to alloc TARV_BLOCK, errno=%m");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // The version stays 0 here; a reset or an init sets it.
    block->cacheMode = TARV_BLOCK_CACHE_NONE;
    block->pRaidUUIDs = TLIBCSzListAlloc(128);
    if (block->pRaidUUIDs == nullptr) {
        TARV_LOG(LOG_ERR, "failed to alloc TARV_BLOCK, errno=%m");
        free(block);
        return nullptr;
    }
    return block;
}

void TARVSpaceBlockFree(TARV_BLOCK *block)
{
    if (block == nullptr)
        return;
    TLIBCSzListFree(block->pRaidUUIDs);
    free(block);
}

void TARVSpaceBlockReset(TARV_BLOCK *block)
{
    if (block == nullptr)
        return;
    // The pointer is saved across the memset, which would otherwise lose the list.
    TLIBSZLIST *uuids = block->pRaidUUIDs;
    memset(block, 0, sizeof(*block));
    block->version = TARV_BLOCK_VERSION;
    block->cacheMode = TARV_BLOCK_CACHE_NONE;
    block->pRaidUUIDs = uuids;
    TLIBCSzListReset(uuids);
}
