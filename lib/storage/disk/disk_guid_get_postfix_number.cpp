/*
 * Finds the number assigned to a GUID in the map file of its port type. The map is keyed by number
 * with the GUID as value, so the whole file is loaded into a hash and its keys are searched for
 * the value wanted. The matching key, parsed by ParseNumber, is the result.
 */
#include <syslog.h>

#include <climits>
#include <cstring>

#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"

namespace {

// A map key is the number itself: decimal digits only.
bool ParseNumber(const char *text, int &number)
{
    if (*text == '\0')
        return false;
    long long v = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        // Checking after each digit keeps v far below the long long limit however long the key is:
        // "2147483647" passes, "2147483648" is refused.
        if (v > INT_MAX)
            return false;
    }
    number = static_cast<int>(v);
    return true;
}

}  // namespace

int TARVDiskGuidGetPostfixNumber(const char *szGuid, int *pNumber, DISK_PORT_TYPE type)
{
    if (szGuid == nullptr || pNumber == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pNumber = -1;
    const char *map;
    if (type == DISK_PORT_ESATA) {
        map = DISK_ESATA_NO_MAP;
    } else if (type == DISK_PORT_USB) {
        map = DISK_USB_NO_MAP;
    } else {
        TARV_LOG(LOG_ERR, "DISK_PORT_TYPE unsupported %d", type);
        return -1;
    }
    TLIBSZHASH *hash = TLIBCSzHashAlloc(1024);
    if (hash == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Stays null until the map has been read, so that every path from here shares the frees at the
    // end.
    TLIBSZLIST *keys = nullptr;
    int ret = -1;
    if (TLIBCFileGetPair(map, &hash) >= 0) {
        keys = TLIBCSzListAlloc(1024);
        if (keys == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        } else if (TLIBCSzHashEnumKey(hash, &keys) >= 0) {
            // The first key in slot order wins when a GUID is listed twice.
            for (int i = 0; i < keys->nItem; ++i) {
                const char *key = TLIBCSzListGet(keys, i);
                const char *value = key != nullptr ? TLIBCSzHashGetValue(hash, key) : nullptr;
                int number;
                // A matching GUID under a key that is no plain number, such as "1a", is skipped
                // and the search goes on.
                if (value != nullptr && strcmp(value, szGuid) == 0 && ParseNumber(key, number)) {
                    *pNumber = number;
                    ret = 0;
                    break;
                }
            }
        }
    }
    TLIBCSzListFree(keys);
    TLIBCSzHashFree(hash);
    return ret;
}
