// What the domain functions share inside the wins module.
#ifndef TARV_LIB_WINS_WINS_INTERNAL_H
#define TARV_LIB_WINS_WINS_INTERNAL_H

#include <sys/types.h>
#include <syslog.h>

#include <string_view>

#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/wins.h"

// The advanced-option writers of TARVWinSetAdvConf and their value test.
int WinAdvConfFileKeysSet(TARVWINADVCONF conf, TLIBSZHASH **ppHash);
int WinAdvConfDomainKeysSet(TARVWINADVCONF conf, TLIBSZHASH **ppHash);
int WinAdvConfKeyValueIs(TLIBSZHASH *pHash, const char *szKey, const char *szValue);

// The background build of the domain lists of a type, and the non-empty file test.
int WinDomainUGListBuild(int iType, TLIBSZLIST **ppListDomain);
int WinFileNonEmptyCheck(const char *szPath);

// The steps of a domain join or leave (TARVWinJoin1); they work on its working copy.
int WININt4Join(TARVWINJOIN *pJoin);
int WINIAdsJoinSetConf(TARVWINJOIN *pJoin, int blSaslSign);
int WINICheckAndJoinDomain(TARVWINJOIN *pJoin, int blAds, int blSaslSign);
int WINIAdsInfoFromIPList(const char *szList);
int WINIGetHostNetbiosName(char *szBuf, int cbBuf);
int WINIIsHostNameDCName(const char *szNetbios);
void WINIRestoreJoinBackup(void);
void WININotifyDirsvsPlugins(const char *szOldName, const char *szOldSid, int blWasDomain, int blHadSid);
// The ADS attempt: 0 joined, 1 go on with the NT4 join, -1 joined but the DC it used
// cannot be reached (the join has failed).
int WINIAdsJoin(TARVWINJOIN *pJoin);
// Finds the realm through net's "ads info": 0 with szRealm set, or -1.
int WINIGetRealm(TARVWINJOIN *pJoin);
// Logs when the appliance's name in the realm's DNS resolves to none of its addresses.
void CheckDNSHostConflict(TARVWINJOIN *pJoin);

// Lines of the join in the form "wins_join1:<line> ...", at error level.
#define TARV_WINS_JOIN_LOG(fmt, ...) \
    syslog(LOG_ERR, "%s:%d " fmt, "wins_join1", __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace tarv::wins {

// The files of a join.
inline constexpr const char *kSmbConfBak = "/usr/tarv/etc/smb.conf.bak";
inline constexpr const char *kSmbAds = "/usr/tarv/etc/smb.ads";
inline constexpr const char *kJoinLog = "/usr/tarv/etc/private/last_join_info";
inline constexpr const char *kAdsInfo = "/usr/tarv/etc/private/adsinfo";
inline constexpr const char *kPdcIp = "/usr/tarv/etc/private/pdc_ip";
inline constexpr const char *kWorkgroupFile = "/usr/tarv/etc/private/workgroup";
inline constexpr const char *kDctest = "/usr/tarv/bin/tarvdctest";

// The bound of one net run of a join.
inline constexpr int kNetJoinBoundMs = 120000;

// The share database cache, TARV_SHARE_DB_PATH of the share module above wins: the
// domain steps that edit [global] of smb.conf remove it.
inline constexpr char kShareCache[] = "/tmp/.db.tarvshare.3827";

// Removes the share database cache, so that the next share dump reads smb.conf afresh
// (smb.conf's time has whole seconds: a cache rebuilt in the same second would look fresh).
void ShareCacheRemove();

// Runs body in a grandchild detached from the caller: a session of its own, "/dev/null"
// on descriptors 0 to 2, the caller's locks forgotten; it exits with 0 when body returns
// (or throws). The caller waits only for the short-lived middle child. false when it could
// not be started.
bool StartDetached(void (*body)(void *), void *arg);

// The DC recorded under the keys was written in the last 30 seconds and does not accept
// TCP port 445 within 5 seconds: logged and recorded for "TARVWinJoin1".
bool RecordedDcUnreachable(const char *serverKey, const char *timeKey);

// Records a failure under the source the domain code has always reported for it, which
// for some functions is the file of their caller.
#define TARV_WINS_ERR_SET_AS(code, source) TLIBCErrSet((code), source ".cpp", __LINE__)

// Whether a value may be written into a configuration line that daemons read as root: no
// control character, and (for Samba's files) no final backslash that would join the
// next line to it.
bool SafeConfValue(std::string_view value, bool backslashEnds = true);

// The pid files of the domain user and group list builds.
inline constexpr const char *kUserListBuildPidFile = "/tmp/domain_user.pid";
inline constexpr const char *kGroupListBuildPidFile = "/tmp/domain_group.pid";

// The pid of the list build a pid file names, or 0 when it names none that runs: the file
// must be a regular file (a link is not followed) of root's that only root may write, and
// name a pid above 1 of a live process that leads its own process group and started
// before the file was last written. A file left by a crash, or planted by anyone, names
// no build.
pid_t ListBuildPid(const char *pidFile);

// Whether a domain user or group list build runs.
bool DomainListBuildRunning();

// A tool's time bound in milliseconds, held within the runner's bound for runs that name
// none (which tests lower).
int ToolBoundMs(int ms);

// The pause between two fetches of a trusted domain's list; tests shorten it (nullptr
// restores sleep).
void ListFetchPause(unsigned seconds);
void SetListFetchPauseForTests(void (*pause)(unsigned));

// The type's files: 0 users, 1 groups.
struct DomainListFiles {
    const char *list;     // per-domain lists are "<list>.<DOMAIN>"
    const char *tmpList;  // temporary lists are "<tmpList>.<DOMAIN>.<pid>"
    const char *db;
    const char *pidFile;
};
const DomainListFiles *DomainListFilesOf(int iType);

}  // namespace tarv::wins

#endif
