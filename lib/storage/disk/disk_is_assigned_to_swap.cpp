/*
 * Tells whether an internal disk's position is in the list stored under DISK_SWAP_KEY: 1 when
 * listed, 0 when not listed or not internal, 2 when no value is found, -1 on error. IsAssigned
 * does the lookup, while the public function owns the list and frees it whichever way the lookup
 * ends.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "disk/disk_swap.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/str.h"

namespace {

using tarv::disk::kSwapValueSize;

// The file is read at most once per process; afterwards only the copy in "/tmp" counts.
bool g_confConsulted = false;

int IsAssigned(const char *szDiskPath, TLIBSZLIST *&list)
{
    int position = 0;
    const int internal = tarv::disk::SwapDiskPosition(szDiskPath, position);
    if (internal <= 0)
        return internal;
    list = TLIBCSzListAlloc(1024);
    if (list == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    char item[16];
    snprintf(item, sizeof(item), "%d", position);

    char value[kSwapValueSize] = {};
    bool have = TLIBCINFOGetKeyValueFromTmp(DISK_SWAP_KEY, value, sizeof(value)) == 0;
    if (have) {
        // A line end left on the value would stick to the last item and keep it from matching.
        value[strcspn(value, "\r\n")] = '\0';
    } else if (!g_confConsulted) {
        // Set before the read, so a failed read is not repeated: later calls without the "/tmp"
        // copy return 2.
        g_confConsulted = true;
        const int r = TLIBCFileGetKeyValue(TLIB_INFO_CONF, DISK_SWAP_KEY, value, sizeof(value), 0);
        if (r < 0) {
            TARV_LOG(LOG_ERR, "Error happened when trying to get key %s from %s",
                     DISK_SWAP_KEY, TLIB_INFO_CONF);
            return -1;
        }
        have = r > 0;
        if (have)
            TLIBCINFOCopyKeyValueToTmp(DISK_SWAP_KEY);
    }
    if (!have)
        return 2;
    if (TLIBCStrSep(value, " ", &list) <= 0) {
        TARV_LOG(LOG_ERR, "Key token failed, %s", value);
        return -1;
    }
    // With the value "1 3", position 3 gives 1 and position 2 gives 0.
    return TLIBCSzListFind(list, item) >= 0 ? 1 : 0;
}

}  // namespace

int TARVDiskIsAssignedToSwap(const char *szDiskPath)
{
    if (szDiskPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBSZLIST *list = nullptr;
    const int ret = IsAssigned(szDiskPath, list);
    TLIBCSzListFree(list);
    return ret;
}
