/*
 * Looks up which device serves a given layer of a virtual space. The layer configuration is read
 * line by line under the lock taken at open; each quoted value is parsed into one reused hash, and
 * the first entry whose reference or space path equals the key decides the result. The device
 * stored under the layer's name is then copied to the caller. The result is 0 on success and -1
 * otherwise, with the error code telling the cases apart.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/virtual_space.h"
#include "virtual_space/virtual_space_internal.h"

int TARVVirtualSpaceLayerPathGet(int type, const VSPACE_LAYER_PATH_KEY *key, char *out, int outLen)
{
    if (key == nullptr || out == nullptr || outLen <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *name = TARVVirtualSpaceImplementNameGet(type);
    if (name == nullptr) {
        TARV_LOG(LOG_ERR, "Unknown vspace type: %d ", type);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A reference path takes precedence: when both paths are set, the device path is ignored.
    const char *matchKey = key->szRefPath != nullptr ? VSPACE_KEY_REFERENCE : VSPACE_KEY_SPACE;
    const char *matchValue = key->szRefPath != nullptr ? key->szRefPath : key->szDevPath;
    if (matchValue == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBSZHASH *hash = TLIBCSzHashAlloc(1024);
    if (hash == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    VSPACE_LAYER_LOCK lock{};
    FILE *fp = TARVVirtualSpaceLayerOpen(&lock, "r");
    if (fp == nullptr) {
        TLIBCSzHashFree(hash);
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        return -1;
    }
    int rc = -1;
    bool decided = false;
    char *line = nullptr;
    size_t cap = 0;
    while (!decided && getline(&line, &cap, fp) >= 0) {
        const char *eq = strstr(line, "=\"");
        if (eq == nullptr)
            continue;
        const std::string value = tarv::vspace::LineValue(eq + 2);
        TLIBCSzHashClear(hash);
        if (TARVVirtualSpaceLayerEntryParse(value.c_str(), &hash, nullptr) != 0) {
            // An unparsable entry ends the search, even if a later line would match.
            TARV_LOG(LOG_ERR, "failed to parse config entry: [%s] " TLIBC_ERR_FMT, value.c_str(), TLIBC_ERR_ARGS);
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
            decided = true;
            break;
        }
        const char *v = TLIBCSzHashGetValue(hash, matchKey);
        if (v == nullptr || strcmp(v, matchValue) != 0)
            continue;
        decided = true;
        const char *dev = TLIBCSzHashGetValue(hash, name);
        if (dev != nullptr && tarv::vspace::CopyOut(dev, out, outLen))
            rc = 0;
        else
            TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
    }
    // Reached undecided only when no entry matched; a matching entry without a usable device gives
    // TLIB_ERR_NOT_FOUND instead.
    if (!decided)
        TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
    free(line);
    TARVVirtualSpaceLayerClose(fp, &lock);
    TLIBCSzHashFree(hash);
    return rc;
}
