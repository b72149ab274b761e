/*
 * Does the reverse lookup: given a device, it finds the space path of the configuration entry that
 * mentions it. Each line is parsed into a hash, the hash's keys are listed, and every value is
 * compared with the device until one matches. The hash and key list are reused from line to line,
 * and the lock is held until the file is closed.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/virtual_space.h"
#include "virtual_space/virtual_space_internal.h"

int TARVVirtualSpaceLayerSpacepathGet(const char *dev, char *out, int outLen)
{
    if (dev == nullptr || out == nullptr || outLen <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBSZHASH *hash = TLIBCSzHashAlloc(1024);
    TLIBSZLIST *keys = TLIBCSzListAlloc(1024);
    if (hash == nullptr || keys == nullptr) {
        TLIBCSzHashFree(hash);
        TLIBCSzListFree(keys);
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    VSPACE_LAYER_LOCK lock{};
    FILE *fp = TARVVirtualSpaceLayerOpen(&lock, "r");
    if (fp == nullptr) {
        TLIBCSzHashFree(hash);
        TLIBCSzListFree(keys);
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        return -1;
    }
    int rc = -1;
    char *line = nullptr;
    size_t cap = 0;
    while (rc != 0 && getline(&line, &cap, fp) >= 0) {
        const char *eq = strstr(line, "=\"");
        if (eq == nullptr)
            continue;
        const std::string value = tarv::vspace::LineValue(eq + 2);
        TLIBCSzHashClear(hash);
        if (TARVVirtualSpaceLayerEntryParse(value.c_str(), &hash, nullptr) != 0) {
            TARV_LOG(LOG_ERR, "failed to parse config entry: [%s] " TLIBC_ERR_FMT, value.c_str(), TLIBC_ERR_ARGS);
            // A bad entry is logged and skipped, so later lines can still answer.
            continue;
        }
        // Emptied for each line, so that only keys of the current entry are tried.
        TLIBCSzListReset(keys);
        if (TLIBCSzHashEnumKey(hash, &keys) < 0)
            continue;
        for (int i = 0; i < keys->nItem; ++i) {
            const char *k = TLIBCSzListGet(keys, i);
            const char *v = k != nullptr ? TLIBCSzHashGetValue(hash, k) : nullptr;
            if (v == nullptr || strcmp(v, dev) != 0)
                continue;
            const char *space = TLIBCSzHashGetValue(hash, VSPACE_KEY_SPACE);
            if (space != nullptr && tarv::vspace::CopyOut(space, out, outLen))
                rc = 0;
            // Leaves only the key loop: if no space path was copied, rc is still -1 and the scan
            // goes on with the next line.
            break;
        }
    }
    if (rc != 0)
        TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
    free(line);
    TARVVirtualSpaceLayerClose(fp, &lock);
    TLIBCSzHashFree(hash);
    TLIBCSzListFree(keys);
    return rc;
}
