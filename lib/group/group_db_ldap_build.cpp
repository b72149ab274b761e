/*
 * Adds the groups of the LDAP list file to the name database, one record per line that has a
 * colon. It does nothing and succeeds unless ldapbinded is set to yes. The first name that cannot
 * be upper-cased or stored ends the build with -1, leaving earlier records in the database.
 */
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "group/group_internal.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/group.h"

int GroupDBLDAPBuild(TLIBBDB *pNameDb)
{
    if (pNameDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (TLIBCFileCheckKeyValue(tarv::group::kTarvInfo, "ldapbinded", "yes", 0) != 1)
        return 0;
    tarv::FilePtr fp(fopen(tarv::group::kLdapGroup, "re"));
    if (!fp) {
        TARV_LOG(LOG_ERR, "fopen(%s) failed. errno=%m", tarv::group::kLdapGroup);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    int stored = 0;
    tarv::MallocPtr<char> buf;
    size_t cap = 0;
    for (;;) {
        // getline may move the buffer, so it gets the raw pointer and the guard takes back
        // whatever it leaves, even at end of file.
        char *p = buf.release();
        const ssize_t len = getline(&p, &cap, fp.get());
        buf.reset(p);
        if (len < 0)
            break;
        const std::string line(buf.get(), static_cast<size_t>(len));
        // The name runs to the last colon: "sales:" is stored under the key "SALES" with the value
        // "sales:x:-1:".
        const auto last = line.rfind(':');
        if (last == std::string::npos)
            continue;
        const std::string name = line.substr(0, last);
        char upper[256];
        if (tarv::group::UpperName(name.c_str(), upper, sizeof upper) < 0) {
            TARV_LOG(LOG_ERR, "TLIBCUnicodeUTF8StrUpper failed [%s]", name.c_str());
            return -1;
        }
        const std::string value = name + ":x:-1:";
        if (TLIBCBdbSet(pNameDb, upper, static_cast<int>(strlen(upper)) + 1, value.c_str(),
                        static_cast<int>(value.size()) + 1) != 0) {
            TARV_LOG(LOG_ERR, "TLIBCBdbSet() failed! tarverr=0x%04X", TLIBCErrGet());
            return -1;
        }
        ++stored;
    }
    // An empty list is only logged; it is not a failure.
    if (stored == 0)
        TARV_LOG(LOG_ERR, "ldap group build nothing");
    return TLIBCBdbFileSyncTimeSet(pNameDb, tarv::group::kLdapGroup) == 0 ? 0 : -1;
}
