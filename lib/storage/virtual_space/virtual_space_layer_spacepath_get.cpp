/*
 * Finds the space that a path belongs to, the reverse of asking for a path by its space. It scans
 * the layer map for an entry in which some key holds exactly that path, and copies out the entry's
 * space value. The scan ends at the first entry whose space could be copied.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/virtual_space.h"
#include "virtual_space/virtual_space_internal.h"
#include "tarv/list.h"
#include "tarv/hash.h"

int TARVVirtualSpaceLayerSpacepathGet(const char *dev, char *out, int outLen)
{
    if (dev == nullptr || out == nullptr || outLen <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::HashOwner hash(TLIBCSzHashAlloc(1024));
    tarv::ListOwner keys(TLIBCSzListAlloc(1024));
    if (hash.p == nullptr || keys.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    VSPACE_LAYER_LOCK lock{};
    FILE *fp = TARVVirtualSpaceLayerOpen(&lock, "r");
    if (fp == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        return -1;
    }
    tarv::ScopeExit close([&] { TARVVirtualSpaceLayerClose(fp, &lock); });
    return tarv::OrOutOfMemory(-1, [&] {
        int rc = -1;
        tarv::MallocPtr<char> line;
        size_t cap = 0;
        while (rc != 0 && getline(tarv::Addr(line), &cap, fp) >= 0) {
            const char *eq = strstr(line.get(), "=\"");
            if (eq == nullptr)
                continue;
            const std::string value = tarv::vspace::LineValue(eq + 2);
            TLIBCSzHashClear(hash.p);
            // A bad entry is logged and passed over here, whereas TARVVirtualSpaceLayerPathGet
            // stops at one.
            if (TARVVirtualSpaceLayerEntryParse(value.c_str(), hash.addr(), nullptr) != 0) {
                TARV_LOG(LOG_ERR, "failed to parse config entry: [%s] " TLIBC_ERR_FMT, value.c_str(), TLIBC_ERR_ARGS);
                continue;
            }
            TLIBCSzListReset(keys.p);
            if (TLIBCSzHashEnumKey(hash.p, keys.addr()) < 0)
                continue;
            // The space key is compared too, so a space's own path gives back that same path.
            for (int i = 0; i < keys.p->nItem; ++i) {
                const char *k = TLIBCSzListGet(keys.p, i);
                const char *v = k != nullptr ? TLIBCSzHashGetValue(hash.p, k) : nullptr;
                if (v == nullptr || strcmp(v, dev) != 0)
                    continue;
                const char *space = TLIBCSzHashGetValue(hash.p, VSPACE_KEY_SPACE);
                if (space != nullptr && tarv::vspace::CopyOut(space, out, outLen))
                    rc = 0;
                // One matching key settles the line; when its space is missing or not copied, rc
                // stays -1 and the next line is read.
                break;
            }
        }
        if (rc != 0)
            TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
        return rc;
    });
}
