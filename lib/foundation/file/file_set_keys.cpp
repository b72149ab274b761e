#include <syslog.h>

#include <cstring>
#include <string>
#include <string_view>

#include "common/log.h"
#include "common/text.h"
#include "common/guard.h"
#include "file/file_key_line.h"
#include "file/file_rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/list.h"

using namespace tarv::file;

namespace {

// The keys of the hash in slot order, appended to *keys; false when listing them fails.
bool ListKeys(TLIBSZHASH *hash, TLIBSZLIST **keys)
{
    if (TLIBCSzHashEnumKey(hash, keys) >= 0)
        return true;
    TARV_LOG(LOG_ERR, "TLIBCSzHashEnumKey() failed!");
    return false;
}

}  // namespace

int TLIBCFileSetKeys(const char *path, TLIBSZHASH *set, TLIBSZHASH *remove, const char *lineFormat)
{
    if (!TLIBC_CHECK_ARG(nullptr != path) || !TLIBC_CHECK_ARG(nullptr != set))
        return -1;
    TLIBSZLIST *keys = TLIBCSzListAlloc(1024);
    if (keys == nullptr)
        return -1;
    tarv::ListRefGuard guard{keys};
    if (!ListKeys(set, &keys))
        return -1;
    // As for one key: a key holding "=" would never be found again, and the format goes to
    // printf with exactly a key and a value.
    if (lineFormat != nullptr && TLIBCFileCheckFormat(lineFormat) != 1) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (int i = 0; i < keys->nItem; ++i) {
        const char *key = TLIBCSzListGet(keys, i);
        if (tarv::HasLineBreak(key) || tarv::HasLineBreak(TLIBCSzHashGetValue(set, key)) ||
            strchr(key, '=') != nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
    }
    if (lineFormat == nullptr)
        lineFormat = "%s=%s\n";

    int changed = 0;
    Rewrite rewrite;
    rewrite.createMode = 0644;
    rewrite.line = [&](std::string_view line, RewriteOut &out) {
        const std::string trimmed = Trimmed(line);
        if (trimmed.empty() || IsComment(trimmed))
            return out.Put(line);
        const std::string key(SplitKeyLine(trimmed).key);
        bool ok = true;
        // Each key is handled once and then leaves its hash: only the first line with a
        // key to remove goes, only the first with a key to set is replaced.
        if (TLIBCSzHashRemoveKey(remove, key.c_str()) != nullptr) {
            ++changed;
        } else if (const char *value = TLIBCSzHashRemoveKey(set, key.c_str())) {
            ok = out.Format(lineFormat, key.c_str(), value);  // the removed value stays readable
            ++changed;
        } else {
            ok = out.Put(line);
        }
        if (!ok)
            TARV_LOG(LOG_ERR, "TLIBILineKeyMoveHash2File() failed! szBuf=%.*s, szFormat=%s",
                     static_cast<int>(line.size()), line.data(), lineFormat);
        return ok;
    };
    rewrite.end = [&](RewriteOut &out) {
        // What is left of the set hash is appended, in slot order.
        TLIBCSzListReset(keys);
        if (!ListKeys(set, &keys))
            return RewriteEnd::kFail;
        if (keys->nItem > 0 && !out.EndLine())
            return RewriteEnd::kFail;
        for (int i = 0; i < keys->nItem; ++i) {
            const char *key = TLIBCSzListGet(keys, i);
            if (!out.Format(lineFormat, key, TLIBCSzHashGetValue(set, key)))
                return RewriteEnd::kFail;
            TLIBCSzHashRemoveKey(set, key);
            ++changed;
        }
        return RewriteEnd::kCommit;
    };
    return RewriteFile(path, rewrite) < 0 ? -1 : changed;
}
