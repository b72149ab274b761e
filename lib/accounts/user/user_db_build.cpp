/*
 * Fills the files of the user database from the account sources, as an ordered table of steps
 * handed to RunBuild. Passwd entries, the next uid and directory users go into the name and uid
 * files; shadow, misc, Samba and privilege data go into one file apiece. The privilege list is
 * parsed here, while the other sources pass through shared builders. The last step records the
 * times of the sources.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/str.h"
#include "tarv/user.h"
#include "user/user_internal.h"

namespace {

// Each application's privileges, decoded and sorted, as one packed list.
int UserDBAppPrivBuild(TLIBBDB *appDb)
{
    if (appDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::FilePtr fp(fopen(tarv::user::kAppPriv, "re"));
    if (!fp) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    tarv::MallocPtr<char> buf;
    size_t cap = 0;
    ssize_t len;
    while (tarv::bdbcache::NextLine(fp.get(), buf, cap, len)) {
        std::string line(buf.get(), static_cast<size_t>(len));
        if (line.empty() || line[0] == '#')
            continue;
        if (const auto nl = line.find('\n'); nl != std::string::npos)
            line.resize(nl);
        tarv::ListOwner fields(TLIBCSzListAlloc(512));
        tarv::ListOwner privs(TLIBCSzListAlloc(512));
        if (fields.p == nullptr || privs.p == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        // A line that yields no fields fails the whole build, so the key read below exists.
        if (TLIBCStrSep(line.c_str(), ":", fields.addr()) <= 0)
            return -1;
        // For "app:b:a" the key is app, and the remaining fields are decoded, sorted and stored as
        // the list a, b.
        const std::string key = TLIBCSzListGet(fields.p, 0);
        for (int i = 1; i < fields.p->nItem; ++i) {
            const char *field = TLIBCSzListGet(fields.p, i);
            // The buffer is as large as the encoded field with its NUL. Decoding may leave unused
            // NULs at the end, which c_str() keeps out of the pushed item.
            std::string decoded(strlen(field) + 1, '\0');
            if (TLIBCStrDecodeColon(field, decoded.data(), static_cast<int>(decoded.size())) < 0 ||
                TLIBCSzListPush(privs.addr(), decoded.c_str()) < 0) {
                // The privileges pushed before the failure are still sorted and stored under the
                // key, and reading goes on with the next line.
                TARV_LOG(LOG_ERR, "reallocf failed.");
                break;  // the rest of this line is dropped
            }
        }
        TLIBCSzListSort(privs.p, TLIB_LIST_SORT_BYTE);
        if (TLIBCListDBSetEx(appDb, key.c_str(), privs.p, 0) != 0)
            return -1;
    }
    // The loop ends both at the end of the file and on a read error; the end-of-file flag tells
    // them apart, so a half-read file is not taken for a complete one.
    if (!feof(fp.get())) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    return 0;
}

}  // namespace

int UserDBGetLineBuild(TLIBBDB *pBdb, const char *szPath, const char *szSep)
{
    if (pBdb == nullptr || szPath == nullptr || szSep == nullptr || szSep[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Lines of the hash files are never logged.
    const bool secret = strcmp(szPath, tarv::user::kShadow) == 0 || strcmp(szPath, tarv::user::kSmbPasswd) == 0;
    // Of szSep just the first character is used as the separator.
    const tarv::bdbcache::LineSource source{szPath, szSep[0], 492, "user", secret, true,
                                            "Fail to read the end of the file."};
    return tarv::bdbcache::BuildLines(source, pBdb);
}

int TARVUserDBBuild(TARVUSERDB *pDb)
{
    if (pDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBBDB **files = pDb->pDb;
    // The callback keeps the passwd line whole as the stored value. It is split into fields later,
    // when UserDBPasswdUnpack reads it back.
    const tarv::bdbcache::IdSource passwd{tarv::user::kPasswd, 493, nullptr,
                                          [](const std::string &line, size_t, std::string *value) {
                                              *value = line;
                                              return 0;
                                          }};
    static constexpr tarv::bdbcache::IdRange kUids{tarv::user::kTarvUser, "_@UID__INDEX@_", 1024, 5120,
                                                   TARV_USER_DB_KEY_CURRENT_UID, TARV_USER_DB_KEY_CURRENT_UID_LEN};
    // The inner lambda copies file and path. References to these parameters would dangle, because
    // the step runs after the outer lambda has returned.
    auto lines = [files](TARV_USER_DB_FILE file, const char *path) {
        return [files, file, path] { return UserDBGetLineBuild(files[file], path, ":"); };
    };
    // The order matters for files with more than one writer: the passwd step comes before the
    // next-uid step in the uid file and before the directory step in the name file. Source times
    // come last, when the contents are in place. The steps capture locals of this function by
    // reference, so they must not outlive this call.
    const tarv::bdbcache::BuildStep steps[] = {
        {"UserDBPasswdBuild",
         [&] { return tarv::bdbcache::BuildIdSource(passwd, files[TARV_USER_DB_NAME], files[TARV_USER_DB_UID]); }},
        {"UserDBNextUidBuild", [&] { return tarv::bdbcache::BuildNextId(kUids, files[TARV_USER_DB_UID]); }},
        {"UserDBLDAPBuild", [&] { return UserDBLDAPBuild(files[TARV_USER_DB_NAME]); }, "TarvErr="},
        {"UserDBGetLineBuild", lines(TARV_USER_DB_SHADOW, tarv::user::kShadow)},
        {"UserDBGetLineBuild", lines(TARV_USER_DB_MISC, tarv::user::kTarvUser)},
        {"UserDBGetLineBuild", lines(TARV_USER_DB_SMB, tarv::user::kSmbPasswd)},
        {"UserDBAppPrivBuild", [&] { return UserDBAppPrivBuild(files[TARV_USER_DB_APPPRIVILEGE]); }},
        {"UserDbConfSyncTimeSet", [&] { return UserDbConfSyncTimeSet(pDb); }},
    };
    return tarv::bdbcache::RunBuild(tarv::user::Cache().Spec(), files, steps, sizeof steps / sizeof steps[0]);
}
