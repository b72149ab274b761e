/*
 * Finds the realm of an ADS domain for a join. Answered asks one server after another through net
 * "ads info" until one replies, and WINIGetRealm then takes the "Realm" value from the private
 * "adsinfo" file. That file links the two halves, so it must be read before another query
 * overwrites it.
 */
#include <syslog.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/log.h"
#include "proc/tool.h"
#include "tarv/file.h"
#include "tarv/unicode.h"
#include "wins_internal.h"

namespace {

constexpr const char *kFunc = "WINIGetRealm";

// net "ads info" with the option and the server, written over the private "adsinfo".
bool AdsInfo(const char *option, const char *server)
{
    return tarv::OrOutOfMemory(false, [&] {
        tarv::proc::ToolSpec spec;
        spec.argv = {TARV_WIN_NET, "ads", "info", option, server};
        spec.out = tarv::proc::ToolOut::kFile;
        spec.outPath = tarv::wins::kAdsInfo;
        spec.timeoutMs = tarv::wins::ToolBoundMs(60000);
        return tarv::proc::RunTool(spec).status == 0;
    });
}

// Tries the caller's DC first, then the NetBIOS name as a workgroup (-w) and as a server (-S), and
// last the DC address list. An empty field skips its attempt, and the first success ends the
// search.
bool Answered(const TARVWINJOIN &join)
{
    if (join.szDC[0] != '\0' && WINIAdsInfoFromIPList(join.szDC) == 0)
        return true;
    if (join.szNetbios[0] != '\0' && (AdsInfo("-w", join.szNetbios) || AdsInfo("-S", join.szNetbios)))
        return true;
    return join.szDCIPList[0] != '\0' && WINIAdsInfoFromIPList(join.szDCIPList) == 0;
}

}  // namespace

int WINIGetRealm(TARVWINJOIN *pJoin)
{
    if (!Answered(*pJoin)) {
        syslog(LOG_ERR, "%s(%d) can't get ads realm", kFunc, __LINE__);
        return -1;
    }
    char realm[1024] = "";
    const int got = TLIBCFileGetKeyValue(tarv::wins::kAdsInfo, "Realm", realm, sizeof realm, 0);
    if (got < 0) {
        syslog(LOG_ERR, "%s(%d) can't open file adsinfo, error is [%d]", kFunc, __LINE__, errno);
        return -1;
    }
    // A realm that does not fit the request's field is no realm of a usable answer.
    if (got == 0 || realm[0] == '\0' || strlen(realm) >= sizeof pJoin->szRealm) {
        TARV_WINS_JOIN_LOG("get empty realm");
        return -1;
    }
    // A realm that differs only in case leaves the request's own spelling in place.
    if (TLIBCUnicodeUTF8StrCaseCmp(realm, pJoin->szRealm) != 0)
        snprintf(pJoin->szRealm, sizeof pJoin->szRealm, "%s", realm);
    syslog(LOG_ERR, "write realm = %s", pJoin->szRealm);
    TARV_WINS_JOIN_LOG("ads join: get FQDN=%s", pJoin->szRealm);
    return 0;
}
