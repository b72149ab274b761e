/*
 * Fills the user databases from the system's text files. TARVUserDBBuild runs the steps in a fixed
 * order: the passwd file gives the name and uid indexes, the current uid is derived from a marker
 * or from that uid index, LDAP users are added, and then the line files and the application
 * privileges follow. The stamp is written last, so a build that stops early never gets one. Apart
 * from the LDAP step, a failing step ends the build with -1 and leaves what was already stored in
 * place.
 */
#include <syslog.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "proc/run.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/str.h"
#include "tarv/user.h"
#include "user/user_internal.h"

namespace {

// Reads the next line with its newline; false at the end or on a read error.
bool NextLine(FILE *fp, tarv::MallocPtr<char> &line, size_t &cap, ssize_t &len)
{
    // getline may move the buffer, so the owner gives it up for the call and takes back whatever
    // pointer results, also when the read fails.
    char *p = line.release();
    len = getline(&p, &cap, fp);
    line.reset(p);
    return len >= 0;
}

int StoreText(TLIBBDB *db, const std::string &key, const std::string &value)
{
    // Keys and values are stored with their NUL.
    return TLIBCBdbSet(db, key.c_str(), static_cast<int>(key.size()) + 1, value.c_str(),
                       static_cast<int>(value.size()) + 1);
}

// Stores two entries per user: the upper-case name leads to the whole line, and the uid leads to
// that name. Lines with fewer than three colons are skipped, but a bad uid stops the build.
int UserDBPasswdBuild(TLIBBDB *nameDb, TLIBBDB *uidDb)
{
    if (nameDb == nullptr || uidDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::FilePtr fp(fopen(tarv::user::kPasswd, "re"));
    if (!fp) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    tarv::MallocPtr<char> buf;
    size_t cap = 0;
    ssize_t len;
    while (NextLine(fp.get(), buf, cap, len)) {
        std::string line(buf.get(), static_cast<size_t>(len));
        if (line.empty() || line[0] == '#')
            continue;
        if (const auto nl = line.find('\n'); nl != std::string::npos)
            line.resize(nl);
        // Once a colon is missing, npos is handed down the chain, so testing c3 covers all three.
        const auto c1 = line.find(':');
        const auto c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
        const auto c3 = c2 == std::string::npos ? c2 : line.find(':', c2 + 1);
        if (c3 == std::string::npos)
            continue;
        char upper[493];
        if (tarv::user::UpperName(line.substr(0, c1).c_str(), upper, sizeof upper) < 0)
            return -1;
        // The third field: "bob:x:1026:100:" gives "1026".
        const std::string uidText = line.substr(c2 + 1, c3 - c2 - 1);
        errno = 0;
        char *end = nullptr;
        const unsigned long uid = strtoul(uidText.c_str(), &end, 10);
        // Where unsigned long has 64 bits, 4294967296 converts without an error, so the range test
        // has to stop it before the cast cuts it to 0.
        if (errno != 0 || uid > UINT_MAX) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            return -1;
        }
        // An empty or non-numeric field would otherwise read as root's uid.
        if (uid == 0 && uidText[0] != '0') {
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            return -1;
        }
        if (StoreText(nameDb, upper, line) != 0) {
            TARV_LOG(LOG_ERR, "TLIBCBdbSet() failed! tarverr=0x%04X", TLIBCErrGet());
            return -1;
        }
        // Sixteen digits and the NUL. Zero padding makes text order agree with number order, so
        // 999 sorts before 1024, which UserDBNextUidBuild needs to find the largest uid as the
        // last key.
        char uidKey[17];
        snprintf(uidKey, sizeof uidKey, "%016u", static_cast<unsigned>(uid));
        if (TLIBCBdbSet(uidDb, uidKey, sizeof uidKey, upper, static_cast<int>(strlen(upper)) + 1) != 0) {
            TARV_LOG(LOG_ERR, "TLIBCBdbSet() failed! tarverr=0x%04X", TLIBCErrGet());
            return -1;
        }
    }
    // The loop ends the same way at the end of the file and on a read error, and only feof tells a
    // complete index from a cut one.
    if (!feof(fp.get())) {
        TARV_LOG(LOG_ERR, "feof failed. errno=%d/%m", errno);
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    return 0;
}

// The number of the marker "#$_@UID__INDEX@_$<n>$" in the file, -1 when there is none.
long MarkedUid(FILE *fp)
{
    char marker[64];
    snprintf(marker, sizeof marker, "#$%s$", "_@UID__INDEX@_");
    const size_t markerLen = strlen(marker);
    tarv::MallocPtr<char> buf;
    size_t cap = 0;
    ssize_t len;
    while (NextLine(fp, buf, cap, len)) {
        // The marker may stand after other text, but only the first "#" of a line is tried.
        const char *hash = static_cast<const char *>(memchr(buf.get(), '#', static_cast<size_t>(len)));
        if (hash == nullptr || strncmp(hash, marker, markerLen) != 0)
            continue;
        char *end = nullptr;
        errno = 0;
        const long n = strtol(hash + markerLen, &end, 10);
        // At least one digit and the closing "$" are required; a marker that lacks them is passed
        // over and the search goes on.
        if (errno == 0 && end != hash + markerLen && *end == '$')
            return n;
    }
    return -1;
}

// Stores the uid that the marker names, or the largest one indexed when the marker is absent or
// outside 1024 to 5120. UserDBPasswdBuild must have filled uidDb first, or the fallback has no key
// to find.
int UserDBNextUidBuild(TLIBBDB *uidDb)
{
    if (uidDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::FilePtr fp(fopen(tarv::user::kTarvUser, "re"));
    if (!fp) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    long last = MarkedUid(fp.get());
    if (last < 1024 || last > 5120) {
        // Otherwise the largest uid in the index.
        if (TLIBCBdbCursorSetType(uidDb, TLIB_BDB_CURSOR_LAST) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
            return -1;
        }
        void *key = nullptr, *value = nullptr;
        int cbKey = 0, cbValue = 0;
        const int got = TLIBCBdbCursorGet(uidDb, 1, &key, &cbKey, &value, &cbValue);
        // Copied by length before the key is freed below.
        std::string keyText = got == 0 ? std::string(static_cast<char *>(key), static_cast<size_t>(cbKey)) : "";
        // Both pointers start as null and are handed back before the result is tested, so a failed
        // read takes the same path.
        TLIBCBdbFree(key);
        TLIBCBdbFree(value);
        if (got != 0) {
            TLIBC_ERR_SET(TLIB_ERR_DB_READ);
            return -1;
        }
        keyText = tarv::user::StoredText(keyText);
        char *end = nullptr;
        errno = 0;
        last = strtol(keyText.c_str(), &end, 10);
        // The whole key must be a number; empty text or trailing characters count as a format
        // error.
        if (errno != 0 || end == keyText.c_str() || *end != '\0') {
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            return -1;
        }
    }
    // The bytes are laid out lowest first by shifting, so the stored form is the same on every
    // host: 1026 becomes 02 04 00 00.
    unsigned char le[4];
    const auto v = static_cast<uint32_t>(last);
    for (int i = 0; i < 4; ++i)
        le[i] = static_cast<unsigned char>(v >> (8 * i));
    if (TLIBCBdbSet(uidDb, TARV_USER_DB_KEY_CURRENT_UID, TARV_USER_DB_KEY_CURRENT_UID_LEN, le, 4) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_DB_WRITE);
        return -1;
    }
    return 0;
}

// Turns each line "key:a:b" into a sorted list stored under its first field. The key is used as it
// stands, neither decoded nor put in upper case.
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
    while (NextLine(fp.get(), buf, cap, len)) {
        std::string line(buf.get(), static_cast<size_t>(len));
        if (line.empty() || line[0] == '#')
            continue;
        if (const auto nl = line.find('\n'); nl != std::string::npos)
            line.resize(nl);
        // Both lists are made anew for each line, so nothing carries over from the line before.
        tarv::ListOwner fields(TLIBCSzListAlloc(512));
        tarv::ListOwner privs(TLIBCSzListAlloc(512));
        if (fields.p == nullptr || privs.p == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        if (TLIBCStrSep(line.c_str(), ":", fields.addr()) <= 0)
            return -1;
        const std::string key = TLIBCSzListGet(fields.p, 0);
        for (int i = 1; i < fields.p->nItem; ++i) {
            const char *field = TLIBCSzListGet(fields.p, i);
            // Decoding comes after the split, so a colon that it yields stays part of the value.
            // The buffer allows a result as long as the field itself.
            std::string decoded(strlen(field) + 1, '\0');
            if (TLIBCStrDecodeColon(field, decoded.data(), static_cast<int>(decoded.size())) < 0 ||
                TLIBCSzListPush(privs.addr(), decoded.c_str()) < 0) {
                TARV_LOG(LOG_ERR, "reallocf failed.");
                break;  // the rest of this line is dropped
            }
        }
        // Also runs after the loop broke off, so the values gathered up to then are still stored.
        // A line with a key alone passes on an empty list.
        TLIBCSzListSort(privs.p, TLIB_LIST_SORT_BYTE);
        if (TLIBCListDBSetEx(appDb, key.c_str(), privs.p, 0) != 0)
            return -1;
    }
    if (!feof(fp.get())) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    return 0;
}

}  // namespace

// Indexes a file by the upper-case text before the first separator, with the whole line as the
// value. Only the first character of szSep is used. A line without it is logged and skipped, while
// a failed upper-casing or store ends the build.
int UserDBGetLineBuild(TLIBBDB *pBdb, const char *szPath, const char *szSep)
{
    if (pBdb == nullptr || szPath == nullptr || szSep == nullptr || szSep[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::FilePtr fp(fopen(szPath, "re"));
    if (!fp) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    tarv::MallocPtr<char> buf;
    size_t cap = 0;
    ssize_t len;
    while (NextLine(fp.get(), buf, cap, len)) {
        std::string line(buf.get(), static_cast<size_t>(len));
        if (line.empty() || line[0] == '#')
            continue;
        // The last line of a file may have no newline, so the character is checked before it is
        // removed.
        if (line.back() == '\n')
            line.pop_back();
        const auto sep = line.find(szSep[0]);
        if (sep == std::string::npos) {
            // Lines of the hash files are never logged.
            const bool secret = strcmp(szPath, tarv::user::kShadow) == 0 || strcmp(szPath, tarv::user::kSmbPasswd) == 0;
            TARV_LOG(LOG_ERR, "%s format error, user name = %s", szPath, secret ? "" : line.c_str());
            continue;
        }
        char upper[492];
        if (tarv::user::UpperName(line.substr(0, sep).c_str(), upper, sizeof upper) < 0) {
            TARV_LOG(LOG_ERR, "TLIBCUnicodeUTF8StrUpper failed, str=%s", line.substr(0, sep).c_str());
            return -1;
        }
        if (StoreText(pBdb, upper, line) != 0) {
            TARV_LOG(LOG_ERR, "TLIBCBdbSet() failed! tarverr=0x%04X", TLIBCErrGet());
            return -1;
        }
    }
    // Tells a read error from the normal end, as NextLine returns false for both.
    if (!feof(fp.get())) {
        TARV_LOG(LOG_ERR, "Fail to read the end of the file. errno=%d/%m", errno);
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    return 0;
}

// Expects a database handle in each slot used below. The result is -1 at the first fatal step,
// with the error code left by that step.
int TARVUserDBBuild(TARVUSERDB *pDb)
{
    if (pDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Lives until the function returns, so every file below is opened inside this scope.
    tarv::user::RootScope root;
    if (UserDBPasswdBuild(pDb->pDb[TARV_USER_DB_NAME], pDb->pDb[TARV_USER_DB_UID]) != 0) {
        TARV_LOG(LOG_ERR, "UserDBPasswdBuild() failed! tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    // Must follow the passwd step, whose uid index it reads for its fallback and then adds to.
    if (UserDBNextUidBuild(pDb->pDb[TARV_USER_DB_UID]) != 0) {
        TARV_LOG(LOG_ERR, "UserDBNextUidBuild() failed! tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    // A failure here is not fatal: it is logged, an event is sent through the log tool with a
    // limit of 30000 ms, and the build goes on with the local users.
    if (UserDBLDAPBuild(pDb->pDb[TARV_USER_DB_NAME]) != 0) {
        TARV_LOG(LOG_ERR, "UserDBLDAPBuild() failed! TarvErr=[0x%04X %s:%d]", TLIBCErrGet(), TLIBCErrGetFile(),
                 TLIBCErrGetLine());
        tarv::proc::RunSpec spec;
        spec.argv = {"/usr/tarv/bin/tarvlogset1", "sys", "err", "0x1180050A"};
        spec.timeoutMs = 30000;
        tarv::proc::Run(spec);
    }
    const struct {
        TARV_USER_DB_FILE file;
        const char *path;
    } lines[] = {
        {TARV_USER_DB_SHADOW, tarv::user::kShadow},
        {TARV_USER_DB_MISC, tarv::user::kTarvUser},
        {TARV_USER_DB_SMB, tarv::user::kSmbPasswd},
    };
    // These files share one shape, a name before the first colon, so a single routine fills all
    // three databases.
    for (const auto &l : lines) {
        if (UserDBGetLineBuild(pDb->pDb[l.file], l.path, ":") != 0) {
            TARV_LOG(LOG_ERR, "UserDBGetLineBuild() failed! tarverr=0x%04X", TLIBCErrGet());
            return -1;
        }
    }
    if (UserDBAppPrivBuild(pDb->pDb[TARV_USER_DB_APPPRIVILEGE]) != 0) {
        TARV_LOG(LOG_ERR, "UserDBAppPrivBuild() failed! tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    if (UserDbConfSyncTimeSet(pDb) != 0) {
        TARV_LOG(LOG_ERR, "UserDbConfSyncTimeSet() failed! tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    // Kept as the final step because every fatal error above returns before it, so the stamp is
    // only reached once all the databases are filled.
    if (tarv::bdbcache::StampBuild(pDb->pDb, TARV_USER_DB_FILE_MAX) != 0) {
        TARV_LOG(LOG_ERR, "build stamp failed! tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    return 0;
}
