// Conversions between comma-separated name lists and '0'/'1' masks over a name array.
#include <strings.h>

#include <cstring>
#include <new>
#include <string>

#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/sched.h"
#include "tarv/str.h"

namespace {

constexpr size_t kResultSize = 4096;

// Results are returned in these static buffers. Callers must not free them and should copy a
// result before the next call of the same function overwrites it; threads share them too.
char g_mask[kResultSize];
char g_names[kResultSize];

}  // namespace

// Marks each name that occurs in the list, ignoring case. With the names sun, mon, tue the list
// "mon,TUE" gives "011". An item that matches no name has no effect.
char *TARVSchedMaskFromNameList(const char *szList, const char *const names[], int n)
{
    if (szList == nullptr || names == nullptr || n <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    // The mask needs n characters and a terminator, so n may be at most 4095.
    if (static_cast<size_t>(n) >= kResultSize) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return nullptr;
    }
    TLIBSZLIST *items = TLIBCSzListAlloc(1024);
    if (items == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    const int count = TLIBCStrSep(szList, ",", &items);
    if (count <= 0) {
        TLIBCSzListFree(items);
        return nullptr;
    }
    for (int i = 0; i < n; ++i) {
        bool marked = false;
        // A null name is never compared and gets '0', which keeps later positions in line with the
        // array.
        for (int k = 0; !marked && names[i] != nullptr && k < count; ++k) {
            const char *item = TLIBCSzListGet(items, k);
            marked = item != nullptr && strcasecmp(item, names[i]) == 0;
        }
        g_mask[i] = marked ? '1' : '0';
    }
    g_mask[n] = '\0';
    TLIBCSzListFree(items);
    return g_mask;
}

// Only the first n characters of a longer mask are read.
char *TARVSchedMaskToNameList(const char *szMask, const char *const names[], int n)
{
    // The length check comes before the loop, so a mask shorter than n is refused and not read
    // past its end. With n 0 the result is an empty list.
    if (szMask == nullptr || names == nullptr || n < 0 || strnlen(szMask, static_cast<size_t>(n)) < static_cast<size_t>(n)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    std::string out;
    try {
        for (int i = 0; i < n; ++i) {
            // Any character other than '0' counts as a mark: "101" over sun, mon, tue gives
            // "sun,tue".
            if (szMask[i] == '0')
                continue;
            if (names[i] == nullptr) {
                TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
                return nullptr;
            }
            if (!out.empty())
                out += ',';
            out += names[i];
        }
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // A list cut short would name other days than the mask marks.
    if (out.size() >= kResultSize) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return nullptr;
    }
    // The text is copied only once it is complete and known to fit, so a failed call leaves the
    // previous result intact.
    memcpy(g_names, out.c_str(), out.size() + 1);
    return g_names;
}
