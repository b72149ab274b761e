/*
 * Adds a disk's position to, or removes it from, the blank-separated list kept under DISK_SWAP_KEY
 * in TLIB_INFO_CONF. Assign turns the disk path into a position, splits the stored value into a
 * list, edits it, and has JoinItems rebuild the text. The file is written first and the copy in
 * "/tmp" refreshed after it, so a failed write leaves that copy alone.
 */
#include <syslog.h>
#include <unistd.h>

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

// The list as stored: the non-empty items, blank-separated. False when it does not fit.
bool JoinItems(TLIBSZLIST *list, char *value)
{
    size_t len = 0;
    value[0] = '\0';
    for (int i = 0; i < list->nItem; ++i) {
        const char *item = TLIBCSzListGet(list, i);
        if (item == nullptr || *item == '\0')
            continue;
        const size_t n = strlen(item);
        // Room is needed for the item, a blank and the NUL. With "1 " stored (len 2), the item
        // "12" needs 2 + 2 + 2 = 6 bytes. The test comes before the copy, so value must be
        // kSwapValueSize bytes long.
        if (len + n + 2 > static_cast<size_t>(kSwapValueSize))
            return false;
        memcpy(value + len, item, n);
        len += n;
        value[len++] = ' ';
        value[len] = '\0';
    }
    TLIBCStrTrimSpace(value, nullptr);
    return true;
}

// The list comes back by reference even on failure, so that the caller can free it whichever
// return is taken.
int Assign(const char *szDiskPath, int action, TLIBSZLIST *&list)
{
    int position = 0;
    // A result of 0 or below ends the call before the configuration is read.
    const int internal = tarv::disk::SwapDiskPosition(szDiskPath, position);
    if (internal <= 0)
        return -1;

    char value[kSwapValueSize] = {};
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, DISK_SWAP_KEY, value, sizeof(value), 0) < 0) {
        TARV_LOG(LOG_ERR, "Error happened when trying to get key %s from %s",
                 DISK_SWAP_KEY, TLIB_INFO_CONF);
        return -1;
    }
    list = TLIBCSzListAlloc(1024);
    if (list == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    char item[16];
    snprintf(item, sizeof(item), "%d", position);
    if (value[0] != '\0' && TLIBCStrSep(value, " ", &list) < 0) {
        TARV_LOG(LOG_ERR, "Key token failed, %s", value);
        return -1;
    }
    // Adding a position already listed or removing one that is absent leaves the list as it is,
    // yet the value is still written back and the copy refreshed. Removing 3 from "1 3" leaves
    // "1".
    const int index = TLIBCSzListFind(list, item);
    if (action == DISK_SWAP_ADD && index < 0) {
        if (TLIBCSzListPush(&list, item) < 0)
            return -1;
    } else if (action == DISK_SWAP_REMOVE && index >= 0) {
        TLIBCSzListRemove(list, index);
    }

    if (!JoinItems(list, value)) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    // An empty list is stored by removing the key, not by writing an empty value.
    const int written = value[0] == '\0'
                            ? TLIBCFileRemoveKey(TLIB_INFO_CONF, DISK_SWAP_KEY)
                            : TLIBCFileSetKeyValue(TLIB_INFO_CONF, DISK_SWAP_KEY, value, TLIB_INFO_LINE_FORMAT);
    if (written < 0) {
        TARV_LOG(LOG_ERR, "Error happened when trying to set key %s in %s",
                 DISK_SWAP_KEY, TLIB_INFO_CONF);
        return -1;
    }
    // Readers trust the copy in "/tmp" before the file: when it cannot follow the file
    // (the list became empty and the key went), it goes, and they read the file instead.
    if (TLIBCINFOCopyKeyValueToTmp(DISK_SWAP_KEY) != 0)
        unlink("/tmp/" DISK_SWAP_KEY);
    return 0;
}

}  // namespace

int TARVDiskAssignToSwap(const char *szDiskPath, int action)
{
    if (szDiskPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBSZLIST *list = nullptr;
    const int ret = Assign(szDiskPath, action, list);
    TLIBCSzListFree(list);
    return ret;
}
