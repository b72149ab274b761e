/*
 * Runs Samba's net to join the machine to a domain, using a small configuration file written for
 * that run and removed afterwards. The public call checks the credentials; CheckAndJoin then
 * builds the text, writes it and starts net, as "ads" with the listed controllers as further tries
 * or once as "rpc". The file has to be written before NetJoin, which points net at it with -s. The
 * join counts as done when net exits with 0, and a failed one is recorded through
 * TARVWinState1Set.
 */
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "file/rewrite.h"
#include "proc/tool.h"
#include "tarv/list.h"
#include "tarv/str.h"
#include "wins_internal.h"

namespace {

constexpr const char *kFunc = "WINICheckAndJoinDomain";

#define CHECK_JOIN_LOG(fmt, ...) \
    syslog(LOG_ERR, "%s:%d " fmt, "wins_check_and_join_domain", __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// Reads no further than the array, even when the text fills it without a NUL.
std::string Field(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

// The small configuration net reads as root for this one join; empty when a value would
// break out of its line.
bool AdsConfText(const TARVWINJOIN &join, int blAds, int blSaslSign, std::string *text)
{
    const std::string netbios = Field(join.szNetbios, sizeof join.szNetbios);
    const std::string realm = Field(join.szRealm, sizeof join.szRealm);
    const std::string dc = Field(join.szDC, sizeof join.szDC);
    // The realm is checked only for ADS, because the other form writes "realm=*" and never uses
    // it.
    if (!tarv::wins::SafeConfValue(netbios) || (blAds != 0 && !tarv::wins::SafeConfValue(realm)) ||
        !tarv::wins::SafeConfValue(dc)) {
        CHECK_JOIN_LOG("refused value for smb.ads");
        return false;
    }
    if (blAds != 0) {
        *text = "[global]\nsecurity=ads\nworkgroup=" + netbios + "\n";
        if (blSaslSign == 1)
            *text += "client ldap sasl wrapping=sign\n";
        *text += "realm=" + realm + "\n";
    } else {
        *text = "[global]\nsecurity=domain\nworkgroup=" + netbios + "\nrealm=*\nclient NTLMv2 auth=no\n";
    }
    // The list goes in as given, with commas and "*" included; splitting it is only for the -S
    // tries.
    if (!dc.empty())
        *text += "password server=" + dc + "\n";
    return true;
}

bool WriteAdsConf(const std::string &text)
{
    if (tarv::file::WriteWholeFile(tarv::wins::kSmbAds, text, 0644) == 0)
        return true;
    if (TLIBCErrGet() == TLIB_ERR_OPEN)
        CHECK_JOIN_LOG("can't open smb.ads");
    else
        CHECK_JOIN_LOG("write smb.ads fail");
    return false;
}

// A DC entry net may be pointed at: letters, digits, ".", "-" and ":" only.
bool UsableServer(const char *entry)
{
    if (entry == nullptr || entry[0] == '\0' || strlen(entry) > 255)
        return false;
    for (const char *p = entry; *p != '\0'; ++p) {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == ':'))
            return false;
    }
    return true;
}

// One net join; its standard output and error go to the end of the join log. The
// password reaches net through PASSWD, never the argument vector every local user can
// read while net runs.
bool NetJoin(const char *kind, const TARVWINJOIN &join, const char *server)
{
    tarv::proc::ToolSpec spec;
    spec.argv = {TARV_WIN_NET, kind, "join", "-U", join.szUser, "-s", tarv::wins::kSmbAds};
    spec.env = {std::string("PASSWD=") + join.szPassword};
    // Without a server net chooses the controller itself, guided by the configuration file.
    if (server != nullptr) {
        spec.argv.emplace_back("-S");
        spec.argv.emplace_back(server);
    }
    // Appending keeps the output of the earlier tries, since one join can run net several times.
    spec.out = tarv::proc::ToolOut::kAppend;
    spec.outPath = tarv::wins::kJoinLog;
    spec.timeoutMs = tarv::wins::ToolBoundMs(tarv::wins::kNetJoinBoundMs);
    return tarv::proc::RunTool(spec).status == 0;
}

int CheckAndJoin(TARVWINJOIN *pJoin, int blAds, int blSaslSign)
{
    tarv::ListOwner dcList;
    if (pJoin->szDC[0] != '\0') {
        dcList.p = TLIBCSzListAlloc(256);
        // A list that cannot be split is freed, and release leaves the owner empty. That costs
        // only the further tries, because the first join does not need the list.
        if (dcList.p != nullptr && TLIBCStrSep(Field(pJoin->szDC, sizeof pJoin->szDC).c_str(), ",", dcList.addr()) < 0)
            TLIBCSzListFree(dcList.release());
    }
    std::string conf;
    if (!AdsConfText(*pJoin, blAds, blSaslSign, &conf) || !WriteAdsConf(conf)) {
        TARVWinState1Set(kFunc, "Error System.");
        return -1;
    }
    bool joined = false;
    if (blAds != 0) {
        joined = NetJoin("ads", *pJoin, nullptr);
        while (!joined && dcList.p != nullptr && dcList.p->nItem > 0) {
            const char *popped = TLIBCSzListPop(dcList.p);
            if (popped == nullptr)
                break;
            const std::string entry = popped;
            if (entry.find('*') != std::string::npos || !UsableServer(entry.c_str()))
                continue;
            joined = NetJoin("ads", *pJoin, entry.c_str());
        }
    } else {
        // The older join runs once; the listed controllers reach it only through "password
        // server".
        joined = NetJoin("rpc", *pJoin, nullptr);
    }
    if (!joined) {
        TARVWinState1Set(kFunc, "join domain fail");
        return -1;
    }
    CHECK_JOIN_LOG("joined domain %s", blSaslSign == 1 ? "with signing" : "");
    return 0;
}

}  // namespace

int WINICheckAndJoinDomain(TARVWINJOIN *pJoin, int blAds, int blSaslSign)
{
    if (pJoin == nullptr || pJoin->szUser == nullptr || pJoin->szPassword == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARVWinState1Set(kFunc, "Error System.");
        return -1;
    }
    const int rc = tarv::OrOutOfMemory(-1, [&] { return CheckAndJoin(pJoin, blAds, blSaslSign); });
    // Removed whether the join worked or not. CheckAndJoin has several returns, so the removal
    // sits here, behind all of them.
    unlink(tarv::wins::kSmbAds);
    return rc;
}
