#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/error_keep.h"
#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/lock.h"
#include "tarv/wins.h"
#include "wins_internal.h"

namespace {

constexpr const char *kFunc = "ErrWINISmbConfModify1";

// The hash change the request asks for; false (logged, error record set) ends the call
// before anything is written.
bool ApplyMode(const TARVWINJOIN &join, int blAds, int blSaslSign, int blDomainNow, TLIBSZHASH **hash)
{
    auto set = [hash](const char *key, const char *value) {
        if (!tarv::wins::SafeConfValue(value)) {
            // A line break would add options of its own to a file daemons read as root.
            syslog(LOG_ERR, "wins_join1:%d refused value of [%s]", __LINE__, key);
            TARV_WINS_ERR_SET_AS(TLIB_ERR_BAD_PARAMETER, "wins_join1");
            return false;
        }
        if (TLIBCSzHashSetValue(hash, key, value) < 0)
            return false;
        return true;
    };
    auto remove = [hash](const char *key) { TLIBCSzHashRemoveKey(*hash, key); };

    const bool joining = join.blJoin != 0;
    const bool ads = joining && blAds != 0;
    if (joining) {
        if (!set("realm", ads ? join.szRealm : "*") || !set("security", ads ? "ads" : "domain"))
            return false;
        if (ads)
            remove("client NTLMv2 auth");
        else if (!set("client NTLMv2 auth", "no"))
            return false;
    } else if (blDomainNow) {
        if (TARVWinIsADS() && !set("realm", "*"))
            return false;
        if (!set("security", "user"))
            return false;
        remove("client NTLMv2 auth");
        remove("password server");
    }
    if (join.szDC[0] != '\0') {
        if (!set("password server", join.szDC))
            return false;
    } else {
        remove("password server");
    }
    if (blSaslSign == 1) {
        if (!set("client ldap sasl wrapping", "sign"))
            return false;
    } else {
        remove("client ldap sasl wrapping");
    }

    char workgroup[64] = "";
    const char *name = join.szNetbios;
    if (name[0] == '\0') {
        if (ads) {
            if (WINIReadADSWorkgroup(workgroup, sizeof workgroup) != 0)
                return false;
            name = workgroup;
        } else {
            if (join.szDomain == nullptr) {
                TARV_WINS_ERR_SET_AS(TLIB_ERR_BAD_PARAMETER, "wins_join1");
                return false;
            }
            name = join.szDomain;
        }
    }
    syslog(LOG_ERR, "%s(%d) set hash workgroup to %s", kFunc, __LINE__, name);
    return set("workgroup", name);
}

int Rewrite(TARVWINJOIN *pJoin, int blAds, int blSaslSign)
{
    char current[256];
    int blDomain = 0;
    if (WINIQuery1(current, sizeof current, &blDomain, nullptr) != 0)
        return -1;
    tarv::HashOwner global(TLIBCSzHashAlloc(1024));
    if (global.p == nullptr) {
        TARV_WINS_ERR_SET_AS(TLIB_ERR_OUT_OF_MEMORY, "wins_join1");
        return -1;
    }
    if (TLIBCFileGetSection(TARV_WIN_SMB_CONF, "global", global.addr()) < 0) {
        syslog(LOG_ERR, "(%d) TLIBCFileGetSection failed [%X]!!", __LINE__, TLIBCErrGet());
        return -1;
    }
    TARVWinTrimMarkElements(global.p);
    // Copied so that the NUL of each fixed field is certain.
    TARVWINJOIN join = *pJoin;
    join.szDC[sizeof join.szDC - 1] = '\0';
    join.szRealm[sizeof join.szRealm - 1] = '\0';
    join.szNetbios[sizeof join.szNetbios - 1] = '\0';
    if (!ApplyMode(join, blAds, blSaslSign, blDomain, global.addr()))
        return -1;
    const int rc = TLIBCFileSetSection(TARV_WIN_SMB_CONF, "global", nullptr, global.p, "\t%s=%s\n");
    if (rc < 0) {
        syslog(LOG_ERR, "(%d) TLIBCFileSetSection failed [%X]!!", __LINE__, TLIBCErrGet());
        return -1;
    }
    if (rc == 0) {
        syslog(LOG_ERR, "(%d) TLIBCFileSetSection error [no glbal section]!!", __LINE__);
        return 0;
    }
    // smb.conf's time has whole seconds: a share cache rebuilt in the same second would
    // look fresh, and the next share dump would write the old [global] back.
    if (unlink(tarv::wins::kShareCache) != 0 && errno != ENOENT)
        TARV_LOG(LOG_ERR, "unlink(%s) failed. %m", tarv::wins::kShareCache);
    return 0;
}

}  // namespace

int ErrWINISmbConfModify1(TARVWINJOIN *pJoin, int blAds, int blSaslSign)
{
    if (pJoin == nullptr) {
        TARV_WINS_ERR_SET_AS(TLIB_ERR_BAD_PARAMETER, "wins_join1");
        return -1;
    }
    if (TLIBCFileLock(TLIB_LOCK_SMB | LOCK_EX | LOCK_NB, 10) != 0) {
        syslog(LOG_ERR, "%s(%d) lock file failed\n", kFunc, __LINE__);
        return -1;
    }
    const int rc = tarv::OrOutOfMemory(-1, [&] { return Rewrite(pJoin, blAds, blSaslSign); });
    // Released on every path: the counted lock would otherwise block every share change
    // of other processes until this one ends.
    tarv::ErrorKeep keep;
    TLIBCFileUnlock(TLIB_LOCK_SMB);
    return rc;
}
