/*
 * Looks a name up in the share map and builds a share record from the section it leads to. A
 * section with a "guid" value is a pointer, so the lookup goes on to the section it names. The
 * result is 1 for a new record, 2 when a share of that display name already exists, 0 when nothing
 * is mapped and -1 on failure.
 */
#include <syslog.h>

#include <set>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/share.h"
#include "tarv/list.h"
#include "tarv/hash.h"

namespace {

constexpr const char *kShareMap = "/usr/tarv/etc/share_right.map";

}  // namespace

int TARVShareMapGet(const char *szName, TARVSHARE **ppShare)
{
    if (szName == nullptr || szName[0] == '\0' || ppShare == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        if (TLIBCFileExist(kShareMap) != 1)
            return 0;
        tarv::ListOwner sections(TLIBCSzListAlloc(1024));
        if (sections.p == nullptr || TLIBCFileEnumSection(kShareMap, sections.addr()) < 0)
            return -1;
        // A "guid" chain can go no further than the map has sections, and never twice
        // through one: a cycle means the name is not mapped.
        std::set<std::string> seen;
        std::string current = szName;
        for (int step = 0; step <= sections.p->nItem; ++step) {
            if (!seen.insert(current).second)
                return 0;
            tarv::HashOwner section(TLIBCSzHashAlloc(1024));
            if (section.p == nullptr) {
                TARV_LOG(LOG_ERR, "Failed to allocate hash, errno=0x%04X", TLIBCErrGet());
                return -1;
            }
            if (TLIBCFileGetSection(kShareMap, current.c_str(), section.addr()) < 0) {
                TARV_LOG(LOG_ERR, "Failed to get %s from /usr/tarv/etc/share_right.map, errno=0x%04X", current.c_str(),
                         TLIBCErrGet());
                return -1;
            }
            // A section that yields no values counts as not mapped, not as an error.
            if (section.p->nUsed == 0)
                return 0;
            if (const char *guid = TLIBCSzHashGetValue(section.p, "guid"); guid != nullptr) {
                // The string takes its own copy, because the hash that holds guid is released when
                // this pass ends.
                current = guid;
                continue;
            }
            const char *display = TLIBCSzHashGetValue(section.p, "display name");
            // Never a mapping without a record.
            if (display == nullptr || display[0] == '\0' || std::string(display).size() >= 492)
                return 0;
            const std::string name = display;
            TARVSHARE *existing = nullptr;
            const bool exists = TARVShareGet(name.c_str(), &existing) == 0;
            TARVShareFree(existing);
            int result = exists ? 2 : 1;
            TARVSHARE *share = ShareAllocFromConf(name.c_str(), section.p);
            if (share == nullptr) {
                TARV_LOG(LOG_ERR, "Failed to ShareAllocFromConf(%s), tarverr=0x%04X", name.c_str(), TLIBCErrGet());
                result = -1;
            } else if (exists) {
                // Result 2 still hands out a record; the error code is set after the build so that
                // it is what the caller finds.
                TLIBC_ERR_SET(TLIB_ERR_SHARE_EXISTS);
            }
            // The record already in *ppShare is freed here, so the pointer must be initialised on
            // entry. After a failed build it is left null, while the earlier returns do not touch
            // it.
            TARVShareFree(*ppShare);
            *ppShare = share;
            return result;
        }
        return 0;
    });
}
