// The smb.conf sections that are no share record, which the build keeps as written: their
// names are taken as a share's name is.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/error_keep.h"
#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/bdb.h"
#include "tarv/error.h"
#include "tarv/list.h"

namespace tarv::share {

namespace {

// A section name as Samba holds it: every run of blanks and tabs one blank.
std::string SambaSectionName(std::string_view name)
{
    std::string out;
    bool blank = false;
    for (char c : name) {
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    if (blank)
        out += ' ';
    return out;
}

// The kept section's name from its header line, upper-cased as a share key; false when the
// header holds none or it is longer than any share name.
bool KeptSectionKey(TLIBSZLIST *lines, std::string *key)
{
    const char *header = lines->nItem > 0 ? TLIBCSzListGet(lines, 0) : nullptr;
    char name[495];
    if (header == nullptr || TARVShareParseSectionName(header, name, sizeof name) != 0)
        return false;
    return SambaSectionKey(name, key) == 0;
}

}  // namespace

int SambaSectionKey(std::string_view name, std::string *key)
{
    return ShareKey(SambaSectionName(name).c_str(), key);
}

int KeptSectionNamed(TLIBBDB *db, const char *name)
{
    return OrOutOfMemory(-1, [&] {
        std::string wanted;
        if (SambaSectionKey(name, &wanted) != 0)
            return -1;
        ErrorKeep keep;
        // The build numbers them from 1 in file order, one after another.
        for (int n = 1;; ++n) {
            char key[32];
            snprintf(key, sizeof key, "%s%08d", kKeptSectionKey, n);
            void *value = nullptr;
            int cbValue = 0;
            if (TLIBCBdbGet(db, key, static_cast<int>(strlen(key)) + 1, &value, &cbValue) != 0) {
                if (TLIBCErrGet() == TLIB_ERR_NOT_FOUND)
                    return 0;
                keep.Dismiss();
                return -1;
            }
            tarv::ListOwner lines(TLIBCListDBUnpack(value, cbValue));
            TLIBCBdbFree(value);
            if (lines.p == nullptr) {
                keep.Dismiss();
                return -1;
            }
            std::string found;
            {
                ErrorKeep inner;
                if (!KeptSectionKey(lines.p, &found))
                    continue;
            }
            if (found == wanted)
                return 1;
        }
    });
}

}  // namespace tarv::share
