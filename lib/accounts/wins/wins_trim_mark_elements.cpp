/*
 * Removes keys beginning with "#" or ";", the comment marks of smb.conf, from a hash, so that such
 * entries are not written back as options.
 */
#include "common/guard.h"
#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/wins.h"

int TARVWinTrimMarkElements(TLIBSZHASH *pHash)
{
    tarv::ListOwner keys(TLIBCSzListAlloc(1024));
    if (keys.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The loop walks this separate list of keys, so removing entries from the hash does not shift
    // its position.
    if (TLIBCSzHashEnumKey(pHash, keys.addr()) < 0)
        return -1;
    for (int i = 0; i < keys.p->nItem; ++i) {
        const char *key = TLIBCSzListGet(keys.p, i);
        if (key != nullptr && (key[0] == '#' || key[0] == ';'))
            TLIBCSzHashRemoveKey(pHash, key);
    }
    return 0;
}
