/*
 * Finds the entry of one space in the layer map and copies out the value it holds under the name
 * of the requested type. The caller gives the space by its reference path or, failing that, by its
 * device path. The map is read line by line, and the first entry that matches, or cannot be
 * parsed, decides the result.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/virtual_space.h"
#include "virtual_space/virtual_space_internal.h"
#include "tarv/hash.h"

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
    // The reference path wins when both are set; szDevPath is then not looked at.
    const char *matchKey = key->szRefPath != nullptr ? VSPACE_KEY_REFERENCE : VSPACE_KEY_SPACE;
    const char *matchValue = key->szRefPath != nullptr ? key->szRefPath : key->szDevPath;
    if (matchValue == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::HashOwner hash(TLIBCSzHashAlloc(1024));
    if (hash.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    VSPACE_LAYER_LOCK lock{};
    FILE *fp = TARVVirtualSpaceLayerOpen(&lock, "r");
    if (fp == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        return -1;
    }
    // Runs on each return below, so the map is closed on failure as well.
    tarv::ScopeExit close([&] { TARVVirtualSpaceLayerClose(fp, &lock); });
    return tarv::OrOutOfMemory(-1, [&] {
        int rc = -1;
        bool decided = false;
        tarv::MallocPtr<char> line;
        size_t cap = 0;
        while (!decided && getline(tarv::Addr(line), &cap, fp) >= 0) {
            const char *eq = strstr(line.get(), "=\"");
            if (eq == nullptr)
                continue;
            const std::string value = tarv::vspace::LineValue(eq + 2);
            // One hash serves every line; a key left over from the previous entry could otherwise
            // match.
            TLIBCSzHashClear(hash.p);
            if (TARVVirtualSpaceLayerEntryParse(value.c_str(), hash.addr(), nullptr) != 0) {
                TARV_LOG(LOG_ERR, "failed to parse config entry: [%s] " TLIBC_ERR_FMT, value.c_str(), TLIBC_ERR_ARGS);
                TLIBC_ERR_SET(TLIB_ERR_EXEC);
                // Keeps the check after the loop from replacing this error with
                // TLIB_ERR_NOT_RUNNING.
                decided = true;
                break;
            }
            const char *v = TLIBCSzHashGetValue(hash.p, matchKey);
            if (v == nullptr || strcmp(v, matchValue) != 0)
                continue;
            // The match is final: a missing name or a failed copy gives TLIB_ERR_NOT_FOUND, and no
            // later line is tried.
            decided = true;
            const char *dev = TLIBCSzHashGetValue(hash.p, name);
            if (dev != nullptr && tarv::vspace::CopyOut(dev, out, outLen))
                rc = 0;
            else
                TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        }
        if (!decided)
            TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
        return rc;
    });
}
