/*
 * Builds a TARVUSER as one heap block: the fixed record first, its strings packed right behind it,
 * and the record's pointers aimed into that same block. A block from an earlier call can be passed
 * in and is reused or grown. One free releases record and strings together.
 */
#include <syslog.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/str.h"
#include "tarv/user.h"

namespace {

// Addresses are compared as integers, since ordering pointers into different objects is
// unspecified in C++. A block at 1000 with cbAlloc 200 covers 1000 to 1199.
bool PointsInto(const char *s, const TARVUSER *block)
{
    if (s == nullptr || block == nullptr)
        return false;
    const auto p = reinterpret_cast<uintptr_t>(s);
    const auto b = reinterpret_cast<uintptr_t>(block);
    return p >= b && p < b + static_cast<uint32_t>(block->cbAlloc);
}

}  // namespace

int TARVUserAlloc(TARVUSER **ppUser, const char *szName, const char *szPasswd, uid_t uid, gid_t gid,
                  const char *szGecos, const char *szHome, const char *szShell, int expireDay,
                  int blChangeLocked, const char *szMiscText)
{
    if (ppUser == nullptr || szName == nullptr || szName[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *strings[] = {szName, szPasswd, szGecos, szHome, szShell, szMiscText};
    // The block is rebuilt in place: a string taken from it would be overwritten while
    // it is copied.
    for (const char *s : strings) {
        if (PointsInto(s, *ppUser)) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
    }
    // The record plus each present string with its NUL: name "bob" and shell "/bin/sh" add 4 + 8 =
    // 12 bytes, a null string adds nothing.
    size_t cbNeed = sizeof(TARVUSER);
    for (const char *s : strings)
        cbNeed += s != nullptr ? strlen(s) + 1 : 0;
    size_t cbAlloc = *ppUser != nullptr ? static_cast<size_t>((*ppUser)->cbAlloc) : 0;
    if (cbNeed > INT32_MAX) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    void *block = *ppUser;
    // The pointer is written back on failure as well, so the caller holds whatever the helper left
    // rather than a stale address.
    if (TLIBCCheckAndRealloc(&block, &cbAlloc, cbNeed) != 0) {
        *ppUser = static_cast<TARVUSER *>(block);
        TARV_LOG(LOG_ERR, "TLIBCCheckAndRealloc failed. tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    auto *user = static_cast<TARVUSER *>(block);
    *ppUser = user;
    char *area = reinterpret_cast<char *>(user + 1);
    char *last = area;  // the NUL of the last string copied
    char **fields[] = {&user->szName, &user->szPasswd, &user->szGecos,
                       &user->szHome, &user->szShell,  &user->szMiscText};
    for (size_t i = 0; i < 6; ++i) {
        if (strings[i] == nullptr)
            continue;
        const size_t n = strlen(strings[i]);
        memcpy(area, strings[i], n + 1);
        *fields[i] = area;
        last = area + n;
        area += n + 1;
    }
    // A null string points at the NUL of the last copied one, so readers see an empty string and
    // not null. The name was checked to be present, so there is such a NUL.
    for (size_t i = 0; i < 6; ++i) {
        if (strings[i] == nullptr)
            *fields[i] = last;
    }
    user->uid = static_cast<uint32_t>(uid);
    user->gid = static_cast<uint32_t>(gid);
    user->expireDay = expireDay;
    user->blChangeLocked = blChangeLocked;
    user->nameClass = TARVUserNameClassGet(szName);
    user->miscNumber = 0;
    // This is the capacity as the helper left it, which the next call needs for growing the block
    // and for PointsInto.
    user->cbAlloc = static_cast<int32_t>(cbAlloc);
    return 0;
}

void TARVUserFree(TARVUSER *pUser) { free(pUser); }
