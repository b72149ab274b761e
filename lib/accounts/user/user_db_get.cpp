/*
 * Assembles a TARVUSER from the database, looked up by upper-case name. The name file gives the
 * passwd line; a local user must also have a shadow line, while a misc line is optional. Names of
 * other classes are finished after the first lookup. The unpacked records sit in heap buffers held
 * by guards until TARVUserAlloc has copied their strings.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "tarv/error.h"
#include "tarv/str.h"
#include "tarv/user.h"
#include "user/user_internal.h"

using tarv::user::GetStored;
using tarv::user::StoredText;

int TARVUserDBGet(TARVUSERDB *pDb, const char *szUpperName, TARVUSER **ppUser)
{
    if (pDb == nullptr || szUpperName == nullptr || ppUser == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The NUL is part of the key, so "BOB" is looked up with length 4.
    const int cbKey = static_cast<int>(strlen(szUpperName)) + 1;
    std::string value;
    if (GetStored(pDb->pDb[TARV_USER_DB_NAME], szUpperName, cbKey, &value) != 0) {
        if (TLIBCErrGet() == TLIB_ERR_NOT_FOUND)
            TLIBC_ERR_SET(TLIB_ERR_USER_NOT_FOUND);
        return -1;
    }
    // Starting from null makes the unpacker allocate a new buffer, which the guard then owns.
    void *pwBuf = nullptr;
    int cbPw = 0;
    tarv::MallocPtr<void> pwHold;
    if (UserDBPasswdUnpack(StoredText(value).c_str(), &pwBuf, &cbPw) != 0)
        return -1;
    pwHold.reset(pwBuf);
    const auto *pw = static_cast<const USERDBPASSWD *>(pwBuf);

    if (TARVUserNameClassGet(pw->szName) != TARV_USER_NAME_CLASS_LOCAL) {
        // A directory user: the cache holds only its name.
        return TARVUserAlloc(ppUser, pw->szName, nullptr, pw->uid, pw->gid, pw->szGecos, pw->szHome,
                             pw->szShell, -1, 0, nullptr);
    }

    std::string shadowValue;
    // A local user without a shadow line is reported as not found, even though the name file has
    // the entry.
    if (GetStored(pDb->pDb[TARV_USER_DB_SHADOW], szUpperName, cbKey, &shadowValue) != 0) {
        if (TLIBCErrGet() == TLIB_ERR_NOT_FOUND)
            TLIBC_ERR_SET(TLIB_ERR_USER_NOT_FOUND);
        return -1;
    }
    void *spBuf = nullptr;
    int cbSp = 0;
    if (UserDBShadowUnpack(StoredText(shadowValue).c_str(), &spBuf, &cbSp) != 0)
        return -1;
    tarv::MallocPtr<void> spHold(spBuf);
    const auto *sp = static_cast<const USERDBSHADOW *>(spBuf);

    int miscNumber = 0;
    std::string miscText;
    bool hasMiscText = false;
    std::string miscValue;
    if (GetStored(pDb->pDb[TARV_USER_DB_MISC], szUpperName, cbKey, &miscValue) == 0) {
        const std::string misc = StoredText(miscValue);
        // In "BOB:12:note:more" the number is 12 and the text is "note:more", since later colons
        // belong to the text. "BOB:12" has a number and no text, and a line with no colon is a
        // format error.
        const auto c1 = misc.find(':');
        if (c1 == std::string::npos) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            return -1;
        }
        miscNumber = atoi(misc.c_str() + c1 + 1);
        const auto c2 = misc.find(':', c1 + 1);
        if (c2 != std::string::npos) {
            miscText = misc.substr(c2 + 1);
            hasMiscText = true;
        }
    } else if (TLIBCErrGet() != TLIB_ERR_NOT_FOUND) {
        // A missing misc line leaves the number at 0 and the text null; other read errors end the
        // lookup.
        return -1;
    }

    // This field is stored with its colons encoded, so that it cannot split the line, and is
    // decoded into a buffer of the same size.
    std::string gecos(strlen(pw->szGecos) + 1, '\0');
    if (TLIBCStrDecodeColon(pw->szGecos, gecos.data(), static_cast<int>(gecos.size())) < 0)
        return -1;
    // The change lock comes from the two ages alone: 0 and 99999 give 0, 99999 and 99999 give 1.
    // The misc number is set after this call because TARVUserAlloc resets it to 0.
    if (TARVUserAlloc(ppUser, pw->szName, sp->szPasswd, pw->uid, pw->gid, gecos.c_str(), pw->szHome,
                      pw->szShell, sp->expireDay, sp->minAge >= sp->maxAge ? 1 : 0,
                      hasMiscText ? miscText.c_str() : nullptr) != 0)
        return -1;
    (*ppUser)->miscNumber = miscNumber;
    return 0;
}
