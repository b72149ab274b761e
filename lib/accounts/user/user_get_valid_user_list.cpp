/*
 * Turns a list of user and group names into one comma-separated string, dropping duplicates,
 * "nobody" and names that are not found. Names come out as the database spells them, except domain
 * names whose database is stale, which pass as given. The two public calls prepare the input, one
 * by splitting a string and the other by opening the user database under the password lock, and
 * both end in UserValidUserListExpand. That collects the names first, so the output size is known
 * before the caller's buffer is grown and filled.
 */
#include <strings.h>
#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/group.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/str.h"
#include "tarv/user.h"
#include "tarv/wins.h"
#include "user/user_internal.h"

int UserValidUserListExpand(const char **rgszNames, char **ppOut, int *pcbOut, TARVGROUPDB *pGroupDb,
                            TARVUSERDB *pUserDb)
{
    if (rgszNames == nullptr || pUserDb == nullptr || ppOut == nullptr || pcbOut == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::ListOwner result(TLIBCSzListAlloc(512));
    if (result.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    tarv::HashOwner taken(TLIBCSzHashAlloc(512));
    if (taken.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Staleness is read once for the whole list. A stale database cannot rule a domain name out,
    // so such a name skips the lookup; local names are looked up regardless.
    const int groupsStale = pGroupDb != nullptr ? TARVWinBdbIsNeedToRebuild(pGroupDb->pDb[TARV_GROUP_DB_NAME]) : 0;
    const int usersStale = TARVWinBdbIsNeedToRebuild(pUserDb->pDb[TARV_USER_DB_NAME]);
    char domainName[1024];
    int blDomain = 0, blSamba = 0;
    // A failed query clears both flags, which drops the names with a backslash below.
    if (WINIQuery1(domainName, sizeof domainName, &blDomain, &blSamba) != 0)
        blDomain = blSamba = 0;

    size_t total = 0;
    for (const char **it = rgszNames; *it != nullptr; ++it) {
        const char *name = *it;
        if (strcasecmp(name, "nobody") == 0)
            continue;
        const bool domain = strchr(name, '\\') != nullptr;
        if (domain && !(blDomain && blSamba))
            continue;
        char upper[493];
        if (tarv::user::UpperNameLogged(name, upper, sizeof upper) < 0)
            return -1;
        if (TLIBCSzHashGetValue(taken.p, upper) != nullptr)
            continue;
        // Marked before the lookup, so a repeated unknown name is skipped as well. The "@" stays
        // in the key: "Bob" and "BOB" are duplicates, "@bob" is not.
        if (TLIBCSzHashSetValue(taken.addr(), upper, "") < 0) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        std::string out;
        char stored[493];
        if (name[0] == '@') {
            // A group entry that gets here without a group database fails the whole call instead
            // of being skipped.
            if (pGroupDb == nullptr) {
                TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
                return -1;
            }
            if (domain && groupsStale) {
                out = name;
            } else {
                // Group keys carry no "@": "@Staff" is looked up as "STAFF", and the sign is put
                // back before the stored name.
                const char *key = upper + 1;
                if (TARVGroupDBCheckExists(pGroupDb, key, static_cast<int>(strlen(key)), stored, sizeof stored) != 1)
                    continue;
                out = std::string("@") + stored;
            }
        } else if (domain && usersStale) {
            out = name;
        } else {
            if (TARVUserDBCheckExists(pUserDb, upper, static_cast<int>(strlen(upper)), stored, sizeof stored) != 1)
                continue;
            out = stored;
        }
        if (TLIBCSzListPush(result.addr(), out.c_str()) < 0)
            return -1;
        // The extra byte is for the comma, or for the NUL after the last name: "bob" and "@staff"
        // need 4 + 7 = 11 bytes.
        total += out.size() + 1;
    }

    // A null buffer or a size of zero or less counts as capacity 0. An empty result still asks for
    // 1 byte, so the caller gets an empty string and not an error.
    size_t cb = *ppOut != nullptr && *pcbOut > 0 ? static_cast<size_t>(*pcbOut) : 0;
    void *buf = *ppOut;
    if (TLIBCCheckAndRealloc(&buf, &cb, total > 0 ? total : 1) != 0) {
        *ppOut = nullptr;
        *pcbOut = 0;
        return -1;
    }
    *ppOut = static_cast<char *>(buf);
    *pcbOut = static_cast<int>(cb);
    // This supplies the terminating NUL, which the copy loop does not write.
    memset(*ppOut, 0, cb);
    char *p = *ppOut;
    for (int i = 0; i < result.p->nItem; ++i) {
        const char *item = TLIBCSzListGet(result.p, i);
        if (i > 0)
            *p++ = ',';
        const size_t n = strlen(item);
        memcpy(p, item, n);
        p += n;
    }
    return 0;
}

int TARVUserGetValidUserList2(const char *szList, char **ppOut, int *pcbOut, TARVGROUPDB *pGroupDb,
                              TARVUSERDB *pUserDb)
{
    if (szList == nullptr || ppOut == nullptr || pUserDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::ListOwner names(TLIBCSzListAlloc(512));
    if (names.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (TLIBCStrSep(szList, ",", names.addr()) <= 0)
        return -1;
    // Holds pointers into names, which must stay alive during the expansion; the closing nullptr
    // is what ends its loop.
    std::vector<const char *> argv;
    return tarv::OrOutOfMemory(-1, [&] {
        for (int i = 0; i < names.p->nItem; ++i)
            argv.push_back(TLIBCSzListGet(names.p, i));
        argv.push_back(nullptr);
        return UserValidUserListExpand(argv.data(), ppOut, pcbOut, pGroupDb, pUserDb);
    });
}

int TARVUserGetValidUserList(const char **rgszNames, char **ppOut, int *pcbOut)
{
    if (rgszNames == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::user::WithUserDb(
        [&](TARVUSERDB *db) { return UserValidUserListExpand(rgszNames, ppOut, pcbOut, nullptr, db); });
}
