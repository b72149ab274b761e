#include <syslog.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "file/rewrite.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/str.h"
#include "tarv/wins.h"
#include "wins_internal.h"

namespace {

// Every Kerberos client on the box reads the file, and the realm may come from the
// network: a word that could end or open a block, or a line, is refused.
bool SafeKrb5Word(std::string_view word)
{
    return tarv::wins::SafeConfValue(word, false) && word.find_first_of(" {}") == std::string_view::npos;
}

// The host of a KDC entry without its port. An IPv6 address holds colons of its own:
// "[fd00::10]:88" keeps its brackets, and a bare "fd00::11" is written "[fd00::11]", the
// form the Kerberos library reads as one address (it refuses the realm's whole KDC list
// over a bare one). Only a lone colon starts a port.
std::string KdcHost(const std::string &entry)
{
    if (!entry.empty() && entry[0] == '[') {
        const size_t close = entry.find(']');
        return close == std::string::npos ? entry : entry.substr(0, close + 1);
    }
    const size_t colon = entry.find(':');
    if (colon != std::string::npos && entry.find(':', colon + 1) != std::string::npos)
        return "[" + entry + "]";
    return entry.substr(0, colon);
}

}  // namespace

int TARVWinCreateKrb5Conf(TARVWINJOIN *pJoin, int blWithKdc, int blDnsLookupKdc)
{
    if (pJoin == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        const std::string realm(pJoin->szRealm, strnlen(pJoin->szRealm, sizeof pJoin->szRealm));
        const std::string kdcText =
            blWithKdc ? std::string(pJoin->szDC, strnlen(pJoin->szDC, std::min<size_t>(sizeof pJoin->szDC, 255)))
                      : std::string();
        tarv::ListOwner entries(TLIBCSzListAlloc(512));
        if (entries.p == nullptr) {
            TARV_LOG(LOG_ERR, "TLIBCSzListAlloc() failed.");
            return -1;
        }
        std::vector<std::string> kdcs;
        if (!kdcText.empty()) {
            if (TLIBCStrTok(kdcText.c_str(), ",", entries.addr()) < 0)
                return -1;
            for (int i = 0; i < entries.p->nItem; ++i) {
                std::string entry = TLIBCSzListGet(entries.p, i);
                if (entry == "*")
                    continue;
                entry = KdcHost(entry);
                if (!entry.empty())
                    kdcs.push_back(entry);
            }
        }
        if (!SafeKrb5Word(realm)) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        for (const std::string &kdc : kdcs) {
            if (!SafeKrb5Word(kdc)) {
                TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
                return -1;
            }
        }
        // Without a KDC named the client can only find one through DNS.
        const bool dnsLookupKdc = kdcs.empty() || blDnsLookupKdc == 1;
        std::string text = "[libdefaults]\n\tdefault_realm = " + realm + "\n\tdns_lookup_realm = true\n" +
                           "\tdns_lookup_kdc = " + (dnsLookupKdc ? "true" : "false") + "\n\n[realms]\n\t" + realm +
                           " = {\n";
        for (const std::string &kdc : kdcs)
            text += "\t\tkdc = " + kdc + "\n";
        text += "\t}\n";
        // Through a temporary file: a failed write leaves the old file, never a cut one.
        tarv::file::Rewrite rewrite;
        rewrite.createMode = 0644;
        rewrite.end = [&](tarv::file::RewriteOut &out) {
            return out.Put(text) ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kFail;
        };
        if (tarv::file::RewriteFile(TARV_WIN_KRB5_CONF, rewrite) != 1) {
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return -1;
        }
        return 1;
    });
}
