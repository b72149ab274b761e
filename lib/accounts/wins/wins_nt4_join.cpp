/*
 * Joins a domain over RPC, without ADS. The request must end up with a NetBIOS name, which is
 * taken from the caller, asked of the DC or derived from the domain, and is stored back in pJoin
 * for the later steps. The name is then checked, a domain controller is looked up into the private
 * "pdc_ip" file, the join is made, and last the Samba configuration is changed. Each step relies
 * on the ones before it, and only the lookup may fail without ending the call.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/log.h"
#include "proc/tool.h"
#include "wins_internal.h"

namespace {

constexpr const char *kFunc = "WININt4Join";

// A longer src is cut without an error: size 128 keeps 127 characters and the NUL.
void CopyCut(char *dst, size_t size, const char *src)
{
    snprintf(dst, size, "%s", src);
}

// net "lookup dc" (or "pdc") of the NetBIOS name, written over the private "pdc_ip".
int Lookup(const char *kind, const char *netbios)
{
    // Running out of memory gives -1, which the caller handles like any failed lookup.
    return tarv::OrOutOfMemory(-1, [&] {
        tarv::proc::ToolSpec spec;
        spec.argv = {TARV_WIN_NET, "lookup", kind, netbios};
        spec.out = tarv::proc::ToolOut::kFile;
        spec.outPath = tarv::wins::kPdcIp;
        // One minute is the upper limit: with a default tool timeout of 30000 ms, ToolBoundMs
        // returns 30000.
        spec.timeoutMs = tarv::wins::ToolBoundMs(60000);
        return tarv::proc::RunTool(spec).status;
    });
}

}  // namespace

int WININt4Join(TARVWINJOIN *pJoin)
{
    TARV_WINS_JOIN_LOG("Use rpc join");
    if (pJoin == nullptr || pJoin->szDomain == nullptr || pJoin->szUser == nullptr || pJoin->szPassword == nullptr) {
        TARV_WINS_JOIN_LOG("rpc join:invalid parameter");
        return -1;
    }
    if (pJoin->szNetbios[0] != '\0') {
        TARV_WINS_JOIN_LOG("rpc join: use NetBios name=%s", pJoin->szNetbios);
    } else if (pJoin->szDC[0] != '\0' && WINIWorkgroup(pJoin->szNetbios, 127, pJoin->szDC) == 0) {
        TARV_WINS_JOIN_LOG("rpc join: get domain netbios name=%s", pJoin->szNetbios);
    }
    // With no DC given, or one holding "*", the name comes from the domain. "CORP" has no dot and
    // is taken as it is; for "corp.example.com" the DC address list is asked, or the realm when
    // that list is empty. With neither, there is nothing to ask and the join ends.
    if (pJoin->szNetbios[0] == '\0' && (pJoin->szDC[0] == '\0' || strchr(pJoin->szDC, '*') != nullptr)) {
        if (strchr(pJoin->szDomain, '.') == nullptr) {
            CopyCut(pJoin->szNetbios, 128, pJoin->szDomain);
            TARV_WINS_JOIN_LOG("rpc join: use NetBios name=%s", pJoin->szNetbios);
        } else if (pJoin->szDCIPList[0] != '\0') {
            if (WINIWorkgroup(pJoin->szNetbios, 127, pJoin->szDCIPList) == 0)
                TARV_WINS_JOIN_LOG("rpc join: get domain netbios name=%s", pJoin->szNetbios);
        } else if (pJoin->szRealm[0] != '\0') {
            if (WINIWorkgroup(pJoin->szNetbios, 127, pJoin->szRealm) == 0)
                TARV_WINS_JOIN_LOG("rpc join: get domain netbios name=%s", pJoin->szNetbios);
        } else {
            TARV_WINS_JOIN_LOG("rpc join: query netbios name failed");
            return -1;
        }
    }
    // net would read a name beginning with "-" as one of its options.
    if (tarv::proc::LooksLikeOption(pJoin->szNetbios)) {
        TARV_WINS_JOIN_LOG("rpc join: invalid NetBios name=%s", pJoin->szNetbios);
        TARVWinState1Set(kFunc, "Invalid workgroup name.");
        return -1;
    }
    if (WINIIsHostNameDCName(pJoin->szNetbios) == 1) {
        TARVWinState1Set(kFunc, "Invalid workgroup name.");
        return -1;
    }
    // "pdc" is asked only when "dc" fails. Its own status is ignored, so the join is tried even
    // after two failed lookups.
    if (Lookup("dc", pJoin->szNetbios) != 0)
        Lookup("pdc", pJoin->szNetbios);
    if (WINICheckAndJoinDomain(pJoin, 0, 0) != 0) {
        syslog(LOG_ERR, "%s(%d) rpc join failed\n", kFunc, __LINE__);
        return -1;
    }
    // Comes after the join, so a failed join returns before this write. With blAds 0 a join
    // request gets security "domain", realm "*" and the NetBIOS name as its workgroup.
    if (ErrWINISmbConfModify1(pJoin, 0, 0) != 0) {
        syslog(LOG_ERR, "%s(%d) modify configuration failed\n", kFunc, __LINE__);
        TARVWinState1Set(kFunc, "Error System.");
        return -1;
    }
    return 0;
}
