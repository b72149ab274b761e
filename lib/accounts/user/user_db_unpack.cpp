/*
 * Splits stored passwd and shadow lines at their colons into records whose strings lie behind the
 * record in the same buffer. Field count, name and numbers are checked before the caller's buffer
 * is touched; then Fill sizes it and copies the strings, and the record's pointers are set. The
 * caller owns the buffer and may pass it in again, where it is reused or grown.
 */
#include <syslog.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/str.h"
#include "tarv/user.h"

namespace {

// Empty fields are kept and the end of the line closes the last one: "a::b" gives three fields, an
// empty line gives one. The exact field counts checked later rely on this.
std::vector<std::string> SplitKeepEmpty(const char *line)
{
    std::vector<std::string> fields;
    const char *start = line;
    for (const char *p = line;; ++p) {
        if (*p == ':' || *p == '\0') {
            fields.emplace_back(start, static_cast<size_t>(p - start));
            if (*p == '\0')
                break;
            start = p + 1;
        }
    }
    return fields;
}

// The size is ignored for a null buffer, but an existing buffer must come with a positive one.
bool ArgsOk(const char *line, void **ppBuf, int *pcbBuf)
{
    return line != nullptr && ppBuf != nullptr && pcbBuf != nullptr && (*ppBuf == nullptr || *pcbBuf > 0);
}

// Grows the caller's buffer to the record plus its strings and copies the strings in.
template <class Rec>
Rec *Fill(void **ppBuf, int *pcbBuf, const std::vector<const std::string *> &texts, std::vector<char *> &out)
{
    size_t need = sizeof(Rec);
    for (const std::string *t : texts)
        need += t->size() + 1;
    size_t cb = *ppBuf != nullptr ? static_cast<size_t>(*pcbBuf) : 0;
    // If growing fails, the caller's size is set to 0 along with the null result, so the old size
    // is not relied on again.
    if (TLIBCCheckAndRealloc(ppBuf, &cb, need) != 0) {
        *pcbBuf = 0;
        TARV_LOG(LOG_ERR, "TLIBCCheckAndRealloc() failed! tarverr=0x%04X", TLIBCErrGet());
        return nullptr;
    }
    *pcbBuf = static_cast<int>(cb);
    // The record is located after the resize, which may have moved the block. The strings follow
    // in the order of texts, and out lists their addresses in that same order, so the callers can
    // assign them by index.
    auto *rec = static_cast<Rec *>(*ppBuf);
    char *area = reinterpret_cast<char *>(rec + 1);
    for (const std::string *t : texts) {
        memcpy(area, t->c_str(), t->size() + 1);
        out.push_back(area);
        area += t->size() + 1;
    }
    return rec;
}

// An id of the stored line: unsigned decimal; the LDAP entries store -1.
bool ParseId(const std::string &text, uint32_t *out)
{
    // strtoll would turn an empty text into 0 with nothing left over, and a missing id would pass
    // for uid 0.
    if (text.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    const long long v = strtoll(text.c_str(), &end, 10);
    // The range admits both signed and unsigned spellings: -1 is stored as 4294967295, and
    // 4294967295 itself passes, but 4294967296 is refused. Trailing characters, as in "12x", are
    // refused too.
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > static_cast<long long>(UINT_MAX))
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// A shadow number: decimal, -1 when the field is empty.
bool ParseNumber(const std::string &text, int32_t empty, int32_t *out)
{
    if (text.empty()) {
        *out = empty;
        return true;
    }
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char *end = nullptr;
    const long v = strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

int UserDBPasswdUnpack(const char *szLine, void **ppBuf, int *pcbBuf)
{
    if (!ArgsOk(szLine, ppBuf, pcbBuf)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const std::vector<std::string> f = SplitKeepEmpty(szLine);
    // The seven fields are name, password, uid, gid, gecos, home and shell. A bare colon inside
    // one of them would make eight and fail here.
    if (f.size() != 7) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return -1;
    }
    if (f[0].empty()) {
        TLIBC_ERR_SET(TLIB_ERR_EMPTY_NAME);
        return -1;
    }
    uint32_t uid, gid;
    if (!ParseId(f[2], &uid) || !ParseId(f[3], &gid)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return -1;
    }
    std::vector<char *> s;
    // The two ids are left out of the texts because the record keeps them as numbers; s[2] is
    // therefore the gecos, not the uid.
    auto *rec = Fill<USERDBPASSWD>(ppBuf, pcbBuf, {&f[0], &f[1], &f[4], &f[5], &f[6]}, s);
    if (rec == nullptr)
        return -1;
    rec->szName = s[0];
    rec->szPasswd = s[1];
    rec->uid = uid;
    rec->gid = gid;
    rec->szGecos = s[2];
    rec->szHome = s[3];
    rec->szShell = s[4];
    return 0;
}

int UserDBShadowUnpack(const char *szLine, void **ppBuf, int *pcbBuf)
{
    if (!ArgsOk(szLine, ppBuf, pcbBuf)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const std::vector<std::string> f = SplitKeepEmpty(szLine);
    if (f.size() != 9) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return -1;
    }
    if (f[0].empty()) {
        TLIBC_ERR_SET(TLIB_ERR_EMPTY_NAME);
        return -1;
    }
    int32_t n[7];
    // Fields 2 to 8 are numbers, and an empty one becomes -1, except the last, which becomes 0.
    // "BOB:x:19000:0:99999:7:::" gives 19000, 0, 99999, 7, -1, -1, 0.
    for (int i = 0; i < 7; ++i) {
        if (!ParseNumber(f[2 + i], i == 6 ? 0 : -1, &n[i])) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            return -1;
        }
    }
    std::vector<char *> s;
    auto *rec = Fill<USERDBSHADOW>(ppBuf, pcbBuf, {&f[0], &f[1]}, s);
    if (rec == nullptr)
        return -1;
    rec->szName = s[0];
    rec->szPasswd = s[1];
    rec->lastChange = n[0];
    rec->minAge = n[1];
    rec->maxAge = n[2];
    rec->warnDays = n[3];
    rec->inactiveDays = n[4];
    rec->expireDay = n[5];
    rec->flag = n[6];
    return 0;
}
