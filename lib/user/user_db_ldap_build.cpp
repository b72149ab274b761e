/*
 * Adds the LDAP users to the name file when the host is marked as bound to LDAP, and otherwise
 * succeeds without writing. Entries are keyed by upper-cased name, and the user list's path is
 * handed to TLIBCBdbFileSyncTimeSet at the end.
 */
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/user.h"
#include "user/user_internal.h"

int UserDBLDAPBuild(TLIBBDB *pNameDb)
{
    if (pNameDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (TLIBCFileCheckKeyValue(tarv::user::kTarvInfo, "ldapbinded", "yes", 0) != 1)
        return 0;
    tarv::FilePtr fp(fopen(tarv::user::kLdapUser, "re"));
    if (!fp) {
        TARV_LOG(LOG_ERR, "fopen(%s) failed. %m", tarv::user::kLdapUser);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    int stored = 0;
    char *raw = nullptr;
    size_t cap = 0;
    ssize_t len;
    struct LineFree {
        char *&p;
        // getline may move the buffer, so the guard refers to raw itself and frees whatever it
        // points to on any return.
        ~LineFree() { free(p); }
    } lineFree{raw};
    while ((len = getline(&raw, &cap, fp.get())) >= 0) {
        std::string line(raw, static_cast<size_t>(len));
        // Only the last colon separates, so earlier ones stay in the name; a line without a colon
        // is skipped.
        const auto last = line.rfind(':');
        if (last == std::string::npos)
            continue;
        const std::string name = line.substr(0, last);
        char upper[984];
        if (tarv::user::UpperName(name.c_str(), upper, sizeof upper) < 0) {
            TARV_LOG(LOG_ERR, "TLIBCUnicodeUTF8StrUpper failed [%s]", name.c_str());
            return -1;
        }
        // The line "bob:5" is stored under BOB as "bob:x:-1:-1:::", a passwd-style record of seven
        // fields; the 5 is dropped.
        const std::string value = name + ":x:-1:-1:::";
        if (TLIBCBdbSet(pNameDb, upper, static_cast<int>(strlen(upper)) + 1, value.c_str(),
                        static_cast<int>(value.size()) + 1) != 0) {
            TARV_LOG(LOG_ERR, "TLIBCBdbSet() failed! tarverr=0x%04X", TLIBCErrGet());
            return -1;
        }
        ++stored;
    }
    if (stored == 0)
        TARV_LOG(LOG_ERR, "LDAP user build nothing");
    return TLIBCBdbFileSyncTimeSet(pNameDb, tarv::user::kLdapUser) == 0 ? 0 : -1;
}
