/*
 * Reads one named section of a definition file into a new record and puts it at the head of the
 * caller's list. The pairs go into a hash first; title, desc and dst.ports must be there, while
 * the other keys may be absent. Until the last step a local owner holds the record, so a failure
 * leaves *pList unchanged.
 */
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/guard.h"
#include "common/log.h"
#include "common/text.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"

using tarv::service::CopyCut;

namespace {

// "section:key" split at its first ":", empty fields skipped; false unless both halves
// are there.
bool SplitUiKey(const char *value, std::string_view &section, std::string_view &key)
{
    // Leading colons and the first run of colons inside are dropped, later ones stay in the key:
    // ":app::title:x" gives section "app" and key "title:x".
    std::string_view text(value);
    const size_t start = text.find_first_not_of(':');
    if (start == std::string_view::npos)
        return false;
    text.remove_prefix(start);
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    // Both views point into value and hold no copy. They are set before the last test, so "app:"
    // changes them and still returns false; use them only after true.
    section = text.substr(0, colon);
    key = text.substr(colon + 1);
    const size_t rest = key.find_first_not_of(':');
    if (rest == std::string_view::npos)
        return false;
    key.remove_prefix(rest);
    return true;
}

}  // namespace

// *pList must be null or an existing list on entry, because it becomes the new record's next
// pointer.
int TLIBServiceConfSectionGet(const char *path, const char *name, TARV_SERVICE_CONF_SECTION **pList)
{
    if (!TLIBC_CHECK_ARG(nullptr != path) || !TLIBC_CHECK_ARG(nullptr != name) || !TLIBC_CHECK_ARG(nullptr != pList))
        return -1;
    tarv::HashOwner hash(TLIBCSzHashAlloc(1024));
    if (hash.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to TLIBCSzHashAlloc, tarverr=" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    // Zeroed memory matters: fail() reads both port list pointers even when neither has been set,
    // and absent optional keys leave their fields at zero.
    auto *section = static_cast<TARV_SERVICE_CONF_SECTION *>(calloc(1, sizeof(TARV_SERVICE_CONF_SECTION)));
    if (section == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "Failed to allocate for service, tarverr=" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    // Frees the half-built section (and its lists) on every failure.
    tarv::MallocPtr<void> pending(section);
    // Frees just the two lists. The record itself goes when pending is destroyed on return, which
    // happens after this has read its pointers.
    auto fail = [&] {
        TLIBServiceConfPortListFree(section->srcPorts);
        TLIBServiceConfPortListFree(section->dstPorts);
        return -1;
    };

    const int pairs = TLIBCFileGetSection(path, name, hash.addr());
    // An empty result gets its own error code here, since the read as such did not fail; a
    // negative result keeps the code already set.
    if (pairs <= 0) {
        if (pairs == 0)
            TLIBC_ERR_SET(TLIB_ERR_SECTION_NOT_FOUND);
        TARV_LOG(LOG_ERR, "Failed to TLIBCFileGetSection, file: %s, section name: %s, nHashRecords: %d, tarverr=" TLIBC_ERR_FMT,
                 path, name, pairs, TLIBC_ERR_ARGS);
        return fail();
    }
    CopyCut(section->id, name);

    std::string_view half, rest;
    if (const char *v = TLIBCSzHashGetValue(hash.p, "title_key"); v != nullptr && SplitUiKey(v, half, rest)) {
        CopyCut(section->titleSection, tarv::TrimSpaceView(half));
        CopyCut(section->titleKey, tarv::TrimSpaceView(rest));
    }
    const char *title = TLIBCSzHashGetValue(hash.p, "title");
    if (title == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        TARV_LOG(LOG_ERR, "Get key \"title\" fail! (file: %s, section name: %s), tarverr=" TLIBC_ERR_FMT, path, name,
                 TLIBC_ERR_ARGS);
        return fail();
    }
    CopyCut(section->title, title);
    if (const char *v = TLIBCSzHashGetValue(hash.p, "desc_key"); v != nullptr && SplitUiKey(v, half, rest)) {
        CopyCut(section->descSection, half);
        CopyCut(section->descKey, rest);
    }
    const char *desc = TLIBCSzHashGetValue(hash.p, "desc");
    if (desc == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        TARV_LOG(LOG_ERR, "Get key \"desc\" fail! (file: %s, section name: %s), tarverr=" TLIBC_ERR_FMT, path, name,
                 TLIBC_ERR_ARGS);
        return fail();
    }
    CopyCut(section->desc, desc);
    if (const char *v = TLIBCSzHashGetValue(hash.p, "port_forward")) {
        const std::string_view word = tarv::TrimSpaceView(v);
        // The length test keeps longer words out, as comparing three characters alone would accept
        // "yesterday". " Yes " counts as 1, while "true" and "1" count as 0.
        section->portForward = word.size() == 3 && strncasecmp(word.data(), "yes", 3) == 0 ? 1 : 0;
    }
    // Source ports may be missing, but a text that is there and cannot be parsed fails the whole
    // section.
    if (const char *v = TLIBCSzHashGetValue(hash.p, "src.ports");
        v != nullptr && TLIBServiceConfPortsGet(v, TARV_SERVICE_PORT_SRC, &section->srcPorts) < 0) {
        TARV_LOG(LOG_ERR, "Service get port error, filepath: %s, section name: %s, target: srcPort, tarverr=" TLIBC_ERR_FMT,
                 path, name, TLIBC_ERR_ARGS);
        return fail();
    }
    const char *dst = TLIBCSzHashGetValue(hash.p, "dst.ports");
    if (dst == nullptr || TLIBServiceConfPortsGet(dst, TARV_SERVICE_PORT_DST, &section->dstPorts) < 0) {
        if (dst == nullptr)
            TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        TARV_LOG(LOG_ERR, "Service get port error, filepath: %s, section name: %s, target: dstPort, tarverr=" TLIBC_ERR_FMT,
                 path, name, TLIBC_ERR_ARGS);
        return fail();
    }
    // Ownership moves to the caller's list. Without the release the record would be freed on
    // return while still linked.
    pending.release();
    // Adding at the head means that reading sections A and then B gives the list B, A.
    section->next = *pList;
    *pList = section;
    return 0;
}
