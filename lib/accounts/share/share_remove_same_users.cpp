/*
 * Removes repeated names from a comma-separated list, in the caller's buffer, by collecting them
 * as hash keys and joining the keys again. The result is 1 once the list is rewritten, even
 * without duplicates, and 0 for an empty one. The names come back in the hash's order.
 */
#include <syslog.h>

#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/share.h"
#include "tarv/list.h"

int RemoveSameUsers(char *szUserList)
{
    if (szUserList == nullptr) {
        TARV_LOG(LOG_ERR, "szUserList is NULL!!\n");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (szUserList[0] == '\0')
        return 0;
    tarv::HashOwner names(TLIBCSzHashAlloc(1024));
    tarv::ListOwner keys(TLIBCSzListAlloc(1024));
    if (names.p == nullptr || keys.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    char *cursor = szUserList;
    while (cursor != nullptr) {
        // strsep writes terminators into the caller's list, so a failure from here on leaves it
        // cut at its first comma.
        const char *field = strsep(&cursor, ",");
        if (field[0] != '\0' && TLIBCSzHashSetValue(names.addr(), field, "1") < 0)
            return -1;
    }
    if (TLIBCSzHashEnumKey(names.p, keys.addr()) < 0)
        return -1;
    // Never longer than the input: every name came from it, each once.
    std::string joined;
    for (int i = 0; i < keys.p->nItem; ++i) {
        if (i > 0)
            joined += ',';
        joined += TLIBCSzListGet(keys.p, i);
    }
    // "a,b,a" shrinks from 5 characters to 3, so the terminator fits too.
    memcpy(szUserList, joined.c_str(), joined.size() + 1);
    return 1;
}
