/*
 * Lists the space metadata file as SPACE_META records, one per section, with the section name as
 * the path. TARVSpaceMetaEnum first checks the directory, then collects the section names and
 * loads each section into one reused hash. Values are cut to their fields by Keep before Differs
 * compares them with the filter. Sections that cannot be read are skipped, so the count covers
 * only the records built.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "space/space_internal.h"
#include "tarv/file.h"
#include "tarv/list.h"
#include "tarv/hash.h"

namespace {

// A NULL filter field accepts anything. A filter field that is set, even to "", does not match a
// key the section lacks.
bool Differs(const char *want, const char *have)
{
    return want != nullptr && (have == nullptr || strcmp(want, have) != 0);
}

// The value as a record holds it, cut to the field; NULL when the section lacks the key.
template <size_t N>
const char *Keep(char (&field)[N], const char *value)
{
    if (value == nullptr)
        return nullptr;
    snprintf(field, N, "%s", value);
    return field;
}

}  // namespace

int TARVSpaceMetaEnum(const SPACE_META_FILTER *filter, SPACE_META **list)
{
    using namespace tarv::space;
    switch (CheckSpaceDir()) {
    case DirState::kMissing:
        return 0;
    case DirState::kRefused:
        return -1;
    case DirState::kTrusted:
        break;
    }
    // A missing file means no records; *list stays unwritten here, so callers initialise it.
    if (access(SPACE_META_FILE, F_OK) != 0)
        return 0;

    tarv::ListOwner names(TLIBCSzListAlloc(128));
    if (names.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (TLIBCFileEnumSection(SPACE_META_FILE, names.addr()) < 0) {
        TARV_LOG(LOG_ERR, "failed to enum file sections [%s] " TLIBC_ERR_FMT, SPACE_META_FILE, TLIBC_ERR_ARGS);
        return -1;
    }
    tarv::HashOwner hash(TLIBCSzHashAlloc(1024));
    if (hash.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }

    SPACE_META *found = nullptr;
    int count = 0;
    for (int i = 0; i < names.p->nItem; ++i) {
        const char *name = TLIBCSzListGet(names.p, i);
        // The filter tests the fields as the records hold them, so that it finds exactly
        // the records of the listing with those fields, whatever length a value has.
        char path[sizeof(SPACE_META::szPath)];
        if (filter != nullptr && Differs(filter->szPath, Keep(path, name)))
            continue;
        // The hash is shared by all sections; a value left from the previous one could otherwise
        // pass for a key this section lacks.
        TLIBCSzHashClear(hash.p);
        if (TLIBCFileGetSection(SPACE_META_FILE, name, hash.addr()) <= 0)
            continue;
        SPACE_META *rec = TARVSpaceMetaAlloc();
        if (rec == nullptr) {
            TARV_LOG(LOG_ERR, "failed to alloc space meta");
            continue;
        }
        const char *desc = Keep(rec->szDesc, TLIBCSzHashGetValue(hash.p, "desc"));
        const char *reuse = Keep(rec->szReuseSpaceId, TLIBCSzHashGetValue(hash.p, "reuse_space_id"));
        if (filter != nullptr && (Differs(filter->szDesc, desc) || Differs(filter->szReuseSpaceId, reuse))) {
            // The record is not linked yet, so this frees it alone.
            TARVSpaceMetaListFree(rec);
            continue;
        }
        Keep(rec->szPath, name);
        TARVSpaceMetaPush(&found, rec);
        ++count;
    }
    // Without a list the caller wants only the count.
    if (list != nullptr)
        *list = found;
    else
        TARVSpaceMetaListFree(found);
    return count;
}
