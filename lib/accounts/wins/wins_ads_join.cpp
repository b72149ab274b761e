/*
 * Carries out an Active Directory join in steps, each filling fields of pJoin that the next ones
 * read: the realm, the controller addresses, the NetBIOS name, the Kerberos login and at last the
 * join with its configuration. The order matters, since the address search needs the realm and the
 * name search may need both. A step that cannot go on returns kNt4, telling the caller to try the
 * older kind of join. The result is 0 after a good join and -1 when the join worked but the
 * recorded controller cannot be reached.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "wins_internal.h"

namespace {

constexpr const char *kFunc = "WINIAdsJoin";
constexpr int kNt4 = 1;

bool HasAny(const char *dc) { return strchr(dc, '*') != nullptr; }

// The domain's NetBIOS name when the caller gave none: false when it cannot be found
// and the join must go on as NT4.
bool FindNetbios(TARVWINJOIN *pJoin)
{
    if (pJoin->szNetbios[0] != '\0') {
        TARV_WINS_JOIN_LOG("ads join: use domain netbios name=%s", pJoin->szNetbios);
        return true;
    }
    if (pJoin->szDC[0] != '\0' && WINIWorkgroup(pJoin->szNetbios, 127, pJoin->szDC) == 0)
        TARV_WINS_JOIN_LOG("ads join: get domain netbios name=%s", pJoin->szNetbios);
    // A DC list without "*" that did not answer leaves the name empty: net finds it then.
    if (pJoin->szNetbios[0] != '\0' || (pJoin->szDC[0] != '\0' && !HasAny(pJoin->szDC)))
        return true;
    // Reached with no DC given or with "*" in the list, so the found addresses are asked first and
    // then the realm.
    if ((pJoin->szDCIPList[0] != '\0' && WINIWorkgroup(pJoin->szNetbios, 127, pJoin->szDCIPList) == 0) ||
        WINIWorkgroup(pJoin->szNetbios, 127, pJoin->szRealm) == 0) {
        TARV_WINS_JOIN_LOG("ads join: get domain netbios name=%s", pJoin->szNetbios);
        return true;
    }
    TARV_WINS_JOIN_LOG("ads join: query netbios name failed");
    return false;
}

bool Krb5Login(TARVWINJOIN *pJoin)
{
    if (WINIDoKrb5Login(pJoin, 1) == 0)
        return true;
    if (pJoin->szDC[0] != '\0' && HasAny(pJoin->szDC)) {
        if (WINIDoKrb5Login(pJoin, 0) == 0)
            return true;
        TARV_WINS_JOIN_LOG("krb5 login without ip failed");
        return false;
    }
    TARV_WINS_JOIN_LOG("krb5 login with ip failed");
    return false;
}

}  // namespace

int WINIAdsJoin(TARVWINJOIN *pJoin)
{
    TARV_WINS_JOIN_LOG("Use ads join");
    if (pJoin->szDomain == nullptr || pJoin->szUser == nullptr || pJoin->szPassword == nullptr) {
        TARV_WINS_JOIN_LOG("ads join:invalid parameter");
        return kNt4;
    }
    if (pJoin->szRealm[0] != '\0') {
        TARV_WINS_JOIN_LOG("ads join: use FQDN=%s", pJoin->szRealm);
    } else if (WINIGetRealm(pJoin) != 0) {
        // A domain with a dot, "corp.example.com", can serve as the realm itself; "CORP" cannot.
        if (strchr(pJoin->szDomain, '.') == nullptr) {
            syslog(LOG_ERR, "%s(%d) ads get FQDN name fail", kFunc, __LINE__);
            return kNt4;
        }
        snprintf(pJoin->szRealm, sizeof pJoin->szRealm, "%s", pJoin->szDomain);
        TARV_WINS_JOIN_LOG("ads join: use FQDN=%s", pJoin->szRealm);
    }

    // Cleared so that addresses from an earlier attempt are not used. Finding none does not end
    // the join, as FindNetbios can still ask the realm.
    memset(pJoin->szDCIPList, 0, sizeof pJoin->szDCIPList);
    if (TARVWinISearchLDAP(pJoin->szRealm) != 0 && TARVWinIGetKDCIP(pJoin->szDCIPList, sizeof pJoin->szDCIPList) == 1)
        TARV_WINS_JOIN_LOG("ads join: get dc ip=%s", pJoin->szDCIPList);
    else
        TARV_WINS_JOIN_LOG("ads join: dc ip failed");

    if (!FindNetbios(pJoin))
        return kNt4;
    if (WINIIsHostNameDCName(pJoin->szNetbios) == 1) {
        TARVWinState1Set(kFunc, "Invalid workgroup name.");
        return kNt4;
    }
    // This can only log a conflict; the join goes on either way.
    if (pJoin->szRealm[0] != '\0')
        CheckDNSHostConflict(pJoin);
    if (!Krb5Login(pJoin))
        return kNt4;
    // The second try, with signing, repeats the join as well as the configuration.
    if (WINIAdsJoinSetConf(pJoin, 0) != 0 && WINIAdsJoinSetConf(pJoin, 1) != 0)
        return kNt4;
    return tarv::wins::RecordedDcUnreachable("ads:dc_name", "ads:mtime") ? -1 : 0;
}
