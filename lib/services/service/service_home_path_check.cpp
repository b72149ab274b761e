/*
 * Answers whether a path lies in a user's home and whose home that is. The path is split into
 * components; the leading ones are matched against the homes link or the homes share, and
 * ParseHome reads the user from those that follow. The two flags add stricter tests against the
 * share, the home service and the user's record. Once a home is named the result block is filled,
 * also when the answer is 0 or a later step fails, so the caller frees it in each case.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/service_home.h"
#include "tarv/share.h"
#include "tarv/user.h"

namespace {

constexpr size_t kMaxPath = 4095;
// The longest form needs six: three leading components on a USB volume, then three for a domain or
// LDAP home. Deeper components are dropped, so a path inside a home is judged like the home
// itself.
constexpr size_t kMaxComponents = 6;

bool StartsWith(const std::string &text, const char *prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// Text that "%d%c" reads as exactly one field.
bool BareNumber(const std::string &text)
{
    int n = 0;
    char c = 0;
    // "12" reads as one field and passes, "12a" reads as two, and an empty text gives EOF.
    return sscanf(text.c_str(), "%d%c", &n, &c) == 1;
}

// What ParseHome finds: the account name as the user lookup wants it, and the home's path under
// the homes link.
struct Home {
    int kind = 0;
    std::string user, path;
};

// The home named by the components from index at on; false when malformed or missing.
bool ParseHome(const std::vector<std::string> &parts, size_t at, Home *home)
{
    if (at >= parts.size())
        return false;
    const std::string &u = parts[at];
    const bool domain = StartsWith(u, "@DH-"), ldap = StartsWith(u, "@LH-");
    if (!domain && !ldap) {
        home->kind = TARV_SERVICE_HOME_LOCAL;
        home->user = u;
        home->path = std::string(TARV_SERVICE_HOMES_LINK) + "/" + u;
        return true;
    }
    // Cut at the first dash, the one of the prefix, so a realm such as "CORP-EU" keeps its own.
    const std::string realm = u.substr(u.find('-') + 1);
    if (realm.empty() || at + 2 >= parts.size() || !BareNumber(parts[at + 1]))
        return false;
    const std::string &last = parts[at + 2];
    // The last dash parts the name from the number, so "ann-lee-1105" gives the user "ann-lee".
    const auto dash = last.rfind('-');
    if (dash == std::string::npos || dash == 0 || !BareNumber(last.substr(dash + 1)))
        return false;
    const std::string user = last.substr(0, dash);
    home->kind = domain ? TARV_SERVICE_HOME_DOMAIN : TARV_SERVICE_HOME_LDAP;
    // The components "@DH-CORP", "3" and "bob-1105" give the user "CORP\bob"; with "@LH-CORP" the
    // same user reads "bob@CORP".
    home->user = domain ? realm + "\\" + user : user + "@" + realm;
    home->path = std::string(TARV_SERVICE_HOMES_LINK) + "/" + u + "/" + parts[at + 1] + "/" + last;
    return true;
}

}  // namespace

int TARVServiceHomePathCheck(const char *szPath, int blHomesCheck, int blUserCheck,
                             TARV_SERVICE_HOME_CHECK_RESULT **ppResult)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szPath) || !TLIBC_CHECK_ARG('/' == *szPath) ||
        !TLIBC_CHECK_ARG(NULL != ppResult))
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        if (strlen(szPath) >= kMaxPath) {
            TARV_LOG(LOG_ERR, "Input length larget than TARV_MAXPATH! (errno=%m)");
            TARV_LOG(LOG_ERR, "Fail to tokenize %s! " TLIBC_ERR_FMT, szPath, TLIBC_ERR_ARGS);
            return -1;
        }
        std::vector<std::string> parts;
        // Runs of slashes and a trailing one add no component: "//volume1/homes//bob/" gives
        // three.
        for (const char *p = szPath; *p != '\0' && parts.size() < kMaxComponents;) {
            while (*p == '/')
                ++p;
            const char *end = strchrnul(p, '/');
            if (end > p)
                parts.emplace_back(p, end);
            p = end;
        }
        // No home can be named by fewer than three components. This also makes the indexes 0 to 2
        // used below valid.
        if (parts.size() < 3)
            return 0;

        bool inside = false;
        bool shareMatch = true;
        size_t next = 0;
        const bool usb = StartsWith(parts[0], "volumeUSB");
        if (!StartsWith(parts[0], "volume")) {
            // Outside the volumes the first three components are compared with the homes link, and
            // the home starts at the fourth.
            inside = StartsWith("/" + parts[0] + "/" + parts[1] + "/" + parts[2], TARV_SERVICE_HOMES_LINK);
            next = 3;
        } else if (!blHomesCheck) {
            // A USB volume has one more component before the share, so the home starts at index 3
            // there and at index 2 otherwise, with or without the share check.
            next = usb ? 2 : 1;
            inside = next < parts.size() && StartsWith(parts[next], "homes");
            ++next;
        } else {
            TARVSHARE *homes = nullptr;
            const int r = TARVShareGet("homes", &homes);
            // Copied out because the share is freed on the next line.
            std::string sharePath = r == 0 && homes != nullptr && homes->szPath != nullptr ? homes->szPath : "";
            TARVShareFree(homes);
            // A homes share that does not exist is no failure: inside stays false and the answer
            // becomes 0.
            if (r != 0 && TLIBCErrGet() != TLIB_ERR_SHARE_NOT_FOUND) {
                TARV_LOG(LOG_ERR, "TARVShareGet() failed! " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
                return -1;
            }
            next = usb ? 3 : 2;
            const std::string lead =
                usb ? "/" + parts[0] + "/" + parts[1] + "/" + parts[2] : "/" + parts[0] + "/" + parts[1];
            inside = r == 0 && !sharePath.empty() && StartsWith(lead, sharePath.c_str());
            shareMatch = inside;
        }
        Home home;
        if (!ParseHome(parts, next, &home))
            return 0;

        TLIBSZHASH *conf = TLIBCSzHashAlloc(512);
        if (conf == nullptr) {
            TARV_LOG(LOG_ERR, "Fail to allocate config hash!" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        tarv::HashOwner confOwner(conf);
        if (TLIBCSzHashSetValue(confOwner.addr(), "user name", home.user.c_str()) < 0 ||
            TLIBCSzHashSetValue(confOwner.addr(), "home path", home.path.c_str()) < 0 ||
            TARVServiceHomeCheckResultAlloc(ppResult, confOwner.p) != 0) {
            TARV_LOG(LOG_ERR, "Fail to allocate check result!" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        TARV_SERVICE_HOME_CHECK_RESULT *result = *ppResult;
        result->blHomesCheck = blHomesCheck;
        result->blUserCheck = blUserCheck;
        result->homeKind = home.kind;
        // Set after the allocation, which zeroes the structure also when it reuses the caller's
        // block.
        result->blUserHomeEnabled = TARVServiceUserHomeIsEnabled(home.kind, nullptr);
        result->blExpired = 0;

        bool yes = inside;
        if (blHomesCheck && (!result->blUserHomeEnabled || !shareMatch))
            yes = false;
        if (blUserCheck) {
            TARVUSER *user = nullptr;
            if (TARVUserGet(home.user.c_str(), &user) != 0) {
                TARVUserFree(user);
                // An unknown user makes the answer 0; any other lookup error ends the check with
                // -1.
                if (TLIBCErrGet() != TLIB_ERR_USER_NOT_FOUND)
                    return -1;
                yes = false;
            } else {
                // Expiry is recorded for the caller but does not change the answer.
                if (TARVUserCheckExpired(user->expireDay) == 1)
                    result->blExpired = 1;
                // home.path is written under the homes link even when the input named a volume, so
                // the user's record must hold the link form to match.
                if (user->szHome == nullptr || home.path != user->szHome)
                    yes = false;
                TARVUserFree(user);
            }
        }
        return yes ? 1 : 0;
    });
}
