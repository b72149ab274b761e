/*
 * Translates between the LV names of a pool and the paths of the spaces on them, in both
 * directions. Volumes convert by prefix alone, the name "lv" stands for the block's own space, and
 * iSCSI names are looked up in the pool's metadata. Going from path to name, a path the metadata
 * does not know gets the caller's proposed name or the first free numbered one. The prefixes serve
 * both directions, so a change to one affects names already on disk.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "common/log.h"
#include "tarv/space.h"

namespace {

constexpr char kVolumePrefix[] = "volume_";
constexpr char kIscsiPrefix[] = "iscsi_";
// sizeof counts the terminating zero, so one is taken off: 7 for "volume_", 6 for "iscsi_".
constexpr size_t kVolumePrefixLen = sizeof(kVolumePrefix) - 1;
constexpr size_t kIscsiPrefixLen = sizeof(kIscsiPrefix) - 1;
constexpr size_t kVolumePathLen = sizeof("/volume") - 1;

// Copies a whole text into the caller's buffer; one that does not fit is an error.
int Put(char *buf, int size, const std::string &text)
{
    // Equal length is refused too, as the terminating zero needs a byte: "/volume1" has 8
    // characters and needs a size of 9. Both entry points refuse sizes below 1, so the cast cannot
    // wrap.
    if (text.size() >= static_cast<size_t>(size)) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    memcpy(buf, text.c_str(), text.size() + 1);
    return 0;
}

// A name made from or taken from the caller's text.
int PutName(char *buf, int size, const std::string &name)
{
    if (SpaceLVNameIsValid(name.c_str()) != 1) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return Put(buf, size, name);
}

// The first "iscsi_%d" (0 to 999) that no LV of the pool uses.
int UnusedIscsiName(const char *vgPath, char *buf, int size)
{
    SPACE_INFO *raw = nullptr;
    const int rc = SpacePoolInfoGet(vgPath, &raw);
    // Takes ownership before the result is checked, so each return below releases the list.
    tarv::SpaceListOwner pools(raw);
    // A pool that is not found (0) is as much an error here as a failed query.
    if (rc != 1) {
        TARV_LOG(LOG_ERR, "Failed to get space info: space path='%s'", vgPath);
        return -1;
    }
    if (pools->pVG == nullptr) {
        TARV_LOG(LOG_ERR, "No vg info: is it VG? '%s'", vgPath);
        return -1;
    }
    std::set<std::string> used;
    for (const LVM_LV_INFO *lv = pools->pVG->lvList; lv != nullptr; lv = lv->next)
        used.insert(lv->szName);
    // With "iscsi_0", "iscsi_1" and "iscsi_3" in use, the result is "iscsi_2". If all 1000 names
    // are taken, the loop runs out and the call fails.
    for (int n = 0; n <= 999; ++n) {
        const std::string name = kIscsiPrefix + std::to_string(n);
        if (used.count(name) == 0)
            return Put(buf, size, name);
    }
    return -1;
}

}  // namespace

int TARVSpacePoolLVNameParse(const POOL_LV_NAME_CTX *ctx, char *buf, int size, int *type)
{
    if (ctx == nullptr || ctx->pLV == nullptr || ctx->szVGPath == nullptr || buf == nullptr || size < 1 ||
        type == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *name = ctx->pLV->szName;
    return tarv::OrOutOfMemory(-1, [&] {
        // The name says nothing about the space, so path and type both come from the block, which
        // is required only in this case.
        if (strcmp(name, "lv") == 0) {
            if (ctx->pBlock == nullptr) {
                TARV_LOG(LOG_ERR, "bad parameters");
                TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
                return -1;
            }
            if (Put(buf, size, ctx->pBlock->szSpacePath) != 0)
                return -1;
            *type = static_cast<int>(ctx->pBlock->spaceType);
            return 0;
        }
        if (strncmp(name, kVolumePrefix, kVolumePrefixLen) == 0) {
            // "volume_3" becomes "/volume3". The type is set only after the path has fitted the
            // buffer.
            if (Put(buf, size, std::string("/volume") + (name + kVolumePrefixLen)) != 0)
                return -1;
            *type = SPACE_TYPE_VOLUME;
            return 0;
        }
        if (strncmp(name, kIscsiPrefix, kIscsiPrefixLen) == 0) {
            POOL_META_PAIR pair{name, nullptr};
            if (TARVSpacePoolMetaGet(ctx->szVGPath, &pair, buf, size) < 0) {
                TARV_LOG(LOG_ERR, "failed to get pool meta from '%s', key: '%s'", ctx->szVGPath, name);
                return -1;
            }
            *type = SPACE_TYPE_ISCSI_LUN;
            return 0;
        }
        // The metadata area is a known LV but no space: the call succeeds with buffer and type
        // untouched, so a caller must preset them to recognise it.
        if (strcmp(name, POOL_META_AREA_NAME) == 0)
            return 0;
        TARV_LOG(LOG_ERR, "Unknown lv name '%s'", name);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    });
}

int TARVSpacePoolLVNameGet(const POOL_LV_NAME_REQ *req, char *buf, int size)
{
    if (req == nullptr || req->szSpacePath == nullptr || buf == nullptr || size < 1) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *path = req->szSpacePath;
    return tarv::OrOutOfMemory(-1, [&] {
        // "/volume3" becomes "volume_3". The rest of the path comes from the caller, so the result
        // is checked as an LV name.
        if (strncmp(path, "/volume", kVolumePathLen) == 0)
            return PutName(buf, size, std::string(kVolumePrefix) + (path + kVolumePathLen));
        if (strcmp(path, "lv") == 0)
            return Put(buf, size, "lv");
        // Needed only from here on; the two cases above work without a pool.
        if (req->szVGPath == nullptr) {
            TARV_LOG(LOG_ERR, "bad parameters");
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        // The lookup runs the other way round from parsing: the path is given and the name is
        // wanted.
        POOL_META_PAIR pair{nullptr, path};
        const int found = TARVSpacePoolMetaGet(req->szVGPath, &pair, buf, size);
        // A recorded name wins over a proposed one, so a path already in the metadata keeps its LV
        // name.
        if (found == 1)
            return 0;
        if (found < 0) {
            TARV_LOG(LOG_ERR, "failed to get pool meta from '%s', key: '%s'", req->szVGPath, path);
            return -1;
        }
        // An empty proposal counts as none and falls through to the numbered names.
        if (req->szProposedName != nullptr && req->szProposedName[0] != '\0')
            return PutName(buf, size, req->szProposedName);
        if (UnusedIscsiName(req->szVGPath, buf, size) != 0) {
            TARV_LOG(LOG_ERR, "failed to get new lv name for %s", path);
            return -1;
        }
        return 0;
    });
}
