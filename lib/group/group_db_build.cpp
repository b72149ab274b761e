/*
 * Fills the group databases from the group file and the group description file. TARVGroupDBBuild
 * runs the steps: group lines go into a name index and a gid index, the current gid is then stored
 * beside the gids, and the LDAP step, descriptions, sync time and build stamp follow. Names are
 * upper-cased to form the keys. A failed step ends the build, except the LDAP one, and records
 * already written are not taken back here.
 */
#include <syslog.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bdb/cache.h"
#include "common/guard.h"
#include "common/log.h"
#include "group/group_internal.h"
#include "proc/run.h"
#include "tarv/error.h"
#include "tarv/group.h"
#include "tarv/user.h"

namespace {

// Reads the next line with its newline; false at the end or on a read error.
bool NextLine(FILE *fp, tarv::MallocPtr<char> &line, size_t &cap, ssize_t &len)
{
    // getline may move or allocate the buffer, even when it then fails, so the pointer is released
    // for the call and taken back whatever the result.
    char *p = line.release();
    len = getline(&p, &cap, fp);
    line.reset(p);
    return len >= 0;
}

// Keys and values are stored with their NUL.
int StoreText(TLIBBDB *db, const char *key, const std::string &value)
{
    return TLIBCBdbSet(db, key, static_cast<int>(strlen(key)) + 1, value.c_str(), static_cast<int>(value.size()) + 1);
}

// Expands a member list as the user database knows it; without a group database, so a
// member written "@group" fails.
int ExpandMembers(const std::string &members, TARVUSERDB *users, std::string *out)
{
    out->clear();
    // A group without members succeeds without asking the user database.
    if (members.empty())
        return 0;
    char *buf = nullptr;
    int cb = 0;
    const int rc = TARVUserGetValidUserList2(members.c_str(), &buf, &cb, nullptr, users);
    if (rc == 0 && buf != nullptr)
        out->assign(buf);
    free(buf);
    return rc;
}

// Writes two records for each group line. "Staff:x:1000:" is stored whole in nameDb under "STAFF",
// and idDb maps "0000000000001000" to "STAFF". Blank fields and bad numbers in the gid position
// fail the whole build, while lines with fewer than three colons are skipped.
int GroupDBGroupBuild(TLIBBDB *nameDb, TLIBBDB *idDb)
{
    if (nameDb == nullptr || idDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::FilePtr fp(fopen(tarv::group::kGroup, "re"));
    if (!fp) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    TARVUSERDB *users = TARVUserDBOpen();
    if (users == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    // Closes the user database on every return path below.
    struct UsersClose {
        TARVUSERDB *db;
        ~UsersClose() { TARVUserDBClose(db); }
    } usersClose{users};

    tarv::MallocPtr<char> buf;
    size_t cap = 0;
    ssize_t len;
    while (NextLine(fp.get(), buf, cap, len)) {
        std::string line(buf.get(), static_cast<size_t>(len));
        if (line.empty() || line[0] == '#')
            continue;
        if (const auto nl = line.find('\n'); nl != std::string::npos)
            line.resize(nl);
        const auto c1 = line.find(':');
        // A failed search is passed along, because npos + 1 would wrap to 0 and search from the
        // start of the line again.
        const auto c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
        const auto c3 = c2 == std::string::npos ? c2 : line.find(':', c2 + 1);
        if (c3 == std::string::npos)
            continue;
        // Room for a key of 128 bytes and its NUL; a longer name ends the build with an error.
        char upper[129];
        if (tarv::group::UpperName(line.substr(0, c1).c_str(), upper, sizeof upper) < 0)
            return -1;
        const std::string gidText = line.substr(c2 + 1, c3 - c2 - 1);
        // strtoul sets errno only on failure, so an old value must be cleared first.
        errno = 0;
        char *end = nullptr;
        const unsigned long gid = strtoul(gidText.c_str(), &end, 10);
        if (errno != 0 || gid > UINT_MAX) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            return -1;
        }
        // An empty or non-numeric field would otherwise read as root's group.
        if (gid == 0 && gidText[0] != '0') {
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            return -1;
        }
        std::string members;
        if (ExpandMembers(line.substr(c3 + 1), users, &members) != 0) {
            TARV_LOG(LOG_ERR, "TARVUserGetValidUserList2() failed! tarverr=0x%04X", TLIBCErrGet());
            return -1;
        }
        // Sized for the whole expanded list: no member is ever cut off.
        const std::string value = line.substr(0, c3) + ":" + members;
        // The key is upper-cased, but the value keeps the name as the file spells it.
        if (StoreText(nameDb, upper, value) != 0) {
            TARV_LOG(LOG_ERR, "TLIBCBdbSet() failed! tarverr=0x%04X", TLIBCErrGet());
            return -1;
        }
        // Sixteen digits and the NUL fill the array exactly. The zero padding makes text order
        // match numeric order, which GroupDBNextGidBuild needs to find the largest gid in the last
        // record; without it "999" would sort after "1000".
        char idKey[17];
        snprintf(idKey, sizeof idKey, "%016u", static_cast<unsigned>(gid));
        if (TLIBCBdbSet(idDb, idKey, sizeof idKey, upper, static_cast<int>(strlen(upper)) + 1) != 0) {
            TARV_LOG(LOG_ERR, "TLIBCBdbSet() failed! tarverr=0x%04X", TLIBCErrGet());
            return -1;
        }
    }
    // NextLine returns false both at the end and on a read error; feof tells them apart.
    if (!feof(fp.get())) {
        TARV_LOG(LOG_ERR, "feof failed. errno=%d/%m", errno);
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    return 0;
}

// The number of the marker "#$_@GID__INDEX@_$<n>$" in the file, -1 when there is none.
long MarkedGid(FILE *fp)
{
    // A line holding "#$_@GID__INDEX@_$70000$" gives 70000. GroupDBGroupBuild passes over such a
    // line as a comment when it starts with '#'.
    char marker[64];
    snprintf(marker, sizeof marker, "#$%s$", "_@GID__INDEX@_");
    const size_t markerLen = strlen(marker);
    tarv::MallocPtr<char> buf;
    size_t cap = 0;
    ssize_t len;
    while (NextLine(fp, buf, cap, len)) {
        // Only the first '#' of a line is tried. strncmp stops at the NUL that getline adds, so a
        // short line is not read past its end.
        const char *hash = static_cast<const char *>(memchr(buf.get(), '#', static_cast<size_t>(len)));
        if (hash == nullptr || strncmp(hash, marker, markerLen) != 0)
            continue;
        char *end = nullptr;
        errno = 0;
        const long n = strtol(hash + markerLen, &end, 10);
        // At least one digit and the closing '$' are required; otherwise the search goes on with
        // the next line.
        if (errno == 0 && end != hash + markerLen && *end == '$')
            return n;
    }
    return -1;
}

// Stores the current gid in idDb, taken from the marker in the group file or else from the last
// key of the index. It has to run after GroupDBGroupBuild, which writes those keys.
int GroupDBNextGidBuild(TLIBBDB *idDb)
{
    if (idDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::FilePtr fp(fopen(tarv::group::kGroup, "re"));
    if (!fp) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    long last = MarkedGid(fp.get());
    // The -1 for a missing marker falls outside the range too, so it also leads to the index.
    if (last < 65536 || last > 95536) {
        // Otherwise the largest gid in the index.
        if (TLIBCBdbCursorSetType(idDb, TLIB_BDB_CURSOR_LAST) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
            return -1;
        }
        void *key = nullptr, *value = nullptr;
        int cbKey = 0, cbValue = 0;
        const int got = TLIBCBdbCursorGet(idDb, 1, &key, &cbKey, &value, &cbValue);
        // The text is copied out, bounded by the key's size, so that key and value can be freed
        // before the result is checked.
        const std::string keyText = got == 0 ? std::string(static_cast<char *>(key), strnlen(static_cast<char *>(key), static_cast<size_t>(cbKey))) : "";
        TLIBCBdbFree(key);
        TLIBCBdbFree(value);
        if (got != 0) {
            TLIBC_ERR_SET(TLIB_ERR_DB_READ);
            return -1;
        }
        char *end = nullptr;
        errno = 0;
        // Base 10 is needed because the keys have leading zeros, which base 0 would read as octal.
        last = strtol(keyText.c_str(), &end, 10);
        if (errno != 0 || end == keyText.c_str() || *end != '\0') {
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            return -1;
        }
    }
    unsigned char le[4];
    const auto v = static_cast<uint32_t>(last);
    // The lowest byte goes first whatever the CPU's byte order: 65536 is stored as 00 00 01 00.
    for (int i = 0; i < 4; ++i)
        le[i] = static_cast<unsigned char>(v >> (8 * i));
    if (TLIBCBdbSet(idDb, TARV_GROUP_DB_KEY_CURRENT_GID, TARV_GROUP_DB_KEY_CURRENT_GID_LEN, le, 4) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_DB_WRITE);
        return -1;
    }
    return 0;
}

// Stores each description line whole under its upper-cased group name. A line without a colon is
// logged and skipped, but a name too long for the key buffer ends the build.
int GroupDBDescBuild(TLIBBDB *descDb)
{
    if (descDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::FilePtr fp(fopen(tarv::group::kGroupDesc, "re"));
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
        if (line.back() == '\n')
            line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            TARV_LOG(LOG_ERR, "%s format error, group name = %s", tarv::group::kGroupDesc, line.c_str());
            continue;
        }
        char upper[128];
        if (tarv::group::UpperName(line.substr(0, colon).c_str(), upper, sizeof upper) < 0)
            return -1;
        // Stored with its NUL also when the file ends without a newline.
        if (StoreText(descDb, upper, line) != 0) {
            TARV_LOG(LOG_ERR, "TLIBCBdbSet() failed! tarverr=0x%04X", TLIBCErrGet());
            return -1;
        }
    }
    // As with the group file, a loop that stopped before the end of the file means a read error.
    if (!feof(fp.get())) {
        TARV_LOG(LOG_ERR, "feof failed. errno=%d/%m", errno);
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    return 0;
}

}  // namespace

// Returns 0 once all required steps have succeeded and -1 at the first that fails.
int TARVGroupDBBuild(TARVGROUPDB *pDb)
{
    if (pDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Lives until the function returns, so all the steps run inside it.
    tarv::bdbcache::RootScope root;
    if (GroupDBGroupBuild(pDb->pDb[TARV_GROUP_DB_NAME], pDb->pDb[TARV_GROUP_DB_ID]) != 0) {
        TARV_LOG(LOG_ERR, "GroupDBGroupBuild() failed! tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    if (GroupDBNextGidBuild(pDb->pDb[TARV_GROUP_DB_ID]) != 0) {
        TARV_LOG(LOG_ERR, "GroupDBNextGidBuild() failed! tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    if (GroupDBLDAPBuild(pDb->pDb[TARV_GROUP_DB_NAME]) != 0) {
        TARV_LOG(LOG_ERR, "GroupDBLDAPBuild() failed! [0x%04X %s:%d]", TLIBCErrGet(), TLIBCErrGetFile(),
                 TLIBCErrGetLine());
        // An LDAP failure is logged and passed to an outside command with a limit of 30 seconds.
        // The command's result is ignored and the build goes on.
        tarv::proc::RunSpec spec;
        spec.argv = {"/usr/tarv/bin/tarvlogset1", "sys", "err", "0x1180050A"};
        spec.timeoutMs = 30000;
        tarv::proc::Run(spec);
    }
    if (GroupDBDescBuild(pDb->pDb[TARV_GROUP_DB_DESC]) != 0) {
        TARV_LOG(LOG_ERR, "GroupDBDescBuild() failed! tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    if (GroupDbConfSyncTimeSet(pDb, nullptr, nullptr) != 0) {
        TARV_LOG(LOG_ERR, "GroupDbConfSyncTimeSet() failed! tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    // The stamp comes last, so a build that stopped earlier never reaches it.
    if (tarv::bdbcache::StampBuild(pDb->pDb, TARV_GROUP_DB_FILE_MAX) != 0) {
        TARV_LOG(LOG_ERR, "build stamp failed! tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    return 0;
}
