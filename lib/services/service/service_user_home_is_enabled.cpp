/*
 * Decides whether homes are on for a user of a given kind: the general switch must be set, the
 * homes path must be a link that does not point to the fake target, and domain and LDAP users need
 * their own switch too. A failed check gives 0, the same as off.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/log.h"
#include "tarv/file.h"
#include "tarv/service_home.h"

namespace {

constexpr char kTarvInfo[] = "/etc/tarvinfo.conf";

}  // namespace

int TARVServiceUserHomeIsEnabled(int homeKind, const uint32_t *pUid)
{
    if (homeKind != TARV_SERVICE_HOME_LOCAL && homeKind != TARV_SERVICE_HOME_DOMAIN &&
        homeKind != TARV_SERVICE_HOME_LDAP)
        return 0;
    if (TLIBCFileCheckKeyValue(kTarvInfo, "userHomeEnable", "yes", 0) != 1)
        return 0;
    struct stat st{};
    // lstat looks at the link itself; stat would follow it and S_ISLNK could not hold.
    if (lstat(TARV_SERVICE_HOMES_LINK, &st) != 0 || !S_ISLNK(st.st_mode))
        return 0;
    char target[4096];
    const ssize_t n = readlink(TARV_SERVICE_HOMES_LINK, target, sizeof target);
    if (n < 0) {
        TARV_LOG(LOG_ERR, "readlink(%s) failed (%m)", TARV_SERVICE_HOMES_LINK);
        return 0;
    }
    // A value that fills the buffer may be cut: it is taken as no link.
    if (static_cast<size_t>(n) >= sizeof target)
        return 0;
    // readlink adds no terminator; the size check above leaves room for it.
    target[n] = '\0';
    if (strcmp(target, TARV_SERVICE_FAKE_HOME_LINK) == 0)
        return 0;
    if (homeKind == TARV_SERVICE_HOME_DOMAIN && TLIBCFileCheckKeyValue(kTarvInfo, "enableduserhome", "yes", 0) != 1)
        return 0;
    if (homeKind == TARV_SERVICE_HOME_LDAP && TLIBCFileCheckKeyValue(kTarvInfo, "enableluserhome", "yes", 0) != 1)
        return 0;
    // The guest account and the system's own users have no home.
    if (homeKind == TARV_SERVICE_HOME_LOCAL && pUid != nullptr && (*pUid == 1025 || (*pUid >= 1 && *pUid <= 1023)))
        return 0;
    // Local uids 0, 1024 and those above 1025 get here, as do local calls without a uid.
    return 1;
}
