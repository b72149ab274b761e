/*
 * Carries out a domain join or leave so that a failed attempt can be rolled back. Join1 makes a
 * working copy of the request, backs up the configuration and runs Leave or Join, whose Step
 * decides the ending: carry on, restore the backup, or just return. The backup has to be complete
 * before either of them runs, because a restore relies on it. Progress is recorded through
 * TARVWinState1Set from "start" to "success". After a join, the list builds of the former domain
 * are stopped and a detached process starts new ones.
 */
#include <signal.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "common/log.h"
#include "platform/pause.h"
#include "proc/run.h"
#include "proc/service_script.h"
#include "proc/tool.h"
#include "tarv/ldap.h"
#include "tarv/proc.h"
#include "tarv/unicode.h"
#include "tarv/wins.h"
#include "wins_internal.h"

namespace {

constexpr const char *kFunc = "TARVWinJoin1";
constexpr const char *kSystemError = "Error System.";

void Record(const char *state) { TARVWinState1Set(kFunc, state); }

// A fixed shell line; its exit status, -1 for a shell that did not end by itself.
int Shell(const std::string &line)
{
    tarv::proc::RunSpec spec;
    spec.argv = {"/bin/sh", "-c", line};
    spec.timeoutMs = 60000;
    return tarv::proc::Run(spec).StatusOrFail();
}

bool Backup(const char *from, const char *to)
{
    char line[1024];
    snprintf(line, sizeof line, "/bin/cp -f \"%s\" \"%s\" > /dev/null 2>&1", from, to);
    const int rc = Shell(line);
    if (rc == 0)
        return true;
    syslog(LOG_ERR, "run system [%s] failed! return value is [%d]\n", line, rc);
    return false;
}

bool Exists(const char *path) { return access(path, F_OK) == 0; }

// Upper-cased into dst; false (logged) when it fails or does not fit.
bool Upper(const char *src, char *dst, int cbDst)
{
    const int n = TLIBCUnicodeUTF8StrUpper(src, dst, cbDst);
    if (n >= 0 && n < cbDst)
        return true;
    if (n >= cbDst)
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
    // Build ignores a failure for the realm and the NetBIOS name, so the field must be left empty
    // and not hold part of a name.
    dst[0] = '\0';
    syslog(LOG_ERR, "%s(%d) TLIBCUnicodeUTF8StrUpper error:%x\n", kFunc, __LINE__, TLIBCErrGet());
    return false;
}

// The process has ended (a zombie counts: the build is not our child to reap).
bool Gone(pid_t pid)
{
    // Signal 0 only tests for existence. Any error other than ESRCH, such as EPERM, means that the
    // process is still there.
    if (kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself contain one, so the last is searched
    // for; the state letter follows two characters on. "12 (a) b) Z 1" gives 'Z'. Without a
    // parenthesis the stat file could not be read, which counts as ended.
    const auto close = text.rfind(')');
    return close == std::string::npos || (close + 2 < text.size() && (text[close + 2] == 'Z' || text[close + 2] == 'X'));
}

// Polls every 50 ms and tests before looking at the bound, so the process is checked once more
// when the time is up.
bool GoneWithin(pid_t pid, int ms)
{
    for (int waited = 0;; waited += 50) {
        if (Gone(pid))
            return true;
        if (waited >= ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Stops the list build a pid file names. Only a file the running-build test accepts is
// acted on: a stale, planted or foreign file, or one naming pid 0 or 1, would signal
// processes that are no build. The file goes either way.
void StopListBuild(const char *pidFile)
{
    const pid_t pid = tarv::wins::ListBuildPid(pidFile);
    if (pid > 0) {
        // The pid is also the process group's id, since ListBuildPid accepts only a group leader;
        // the signal therefore reaches the tools the build started in its group. The group has 10
        // seconds to end before SIGKILL, which is given 2 more.
        killpg(pid, SIGTERM);
        if (!GoneWithin(pid, 10000)) {
            killpg(pid, SIGKILL);
            GoneWithin(pid, 2000);
        }
    }
    if (unlink(pidFile) != 0 && errno != ENOENT)
        TARV_WINS_JOIN_LOG("can't remove %s", pidFile);
}

// Runs in the detached process. It checks for winbindd up to five times, a second apart, and goes
// on even when it is not up. The argument 1 forces the refresh; without it the group list would be
// rebuilt only when expired.
void ListBuildChild(void *)
{
    bool up = false;
    for (int check = 0; check < 5 && !up; ++check) {
        up = TLIBCProcIsProcAlive("winbindd") == 1;
        if (!up)
            tarv::Pause(std::chrono::seconds(1));
    }
    if (!up)
        TARV_WINS_JOIN_LOG("waitting winbindd start error");
    TARVGroupDomainListRefresh(1);
    TARVUserDomainListRefresh(1);
    TARV_WINS_JOIN_LOG("backup tdb");
    tarv::proc::RunServiceScript("S80samba.sh", {"bkptdb"});
}

struct DcTest {
    std::string netbios, realm;
};

// The detached process has its own copy of the caller's memory, so arg may point to a local
// variable of Join1 that is gone by the time the tool runs.
void DcTestChild(void *arg)
{
    const auto *test = static_cast<const DcTest *>(arg);
    tarv::proc::ToolSpec spec;
    spec.argv = {tarv::wins::kDctest, test->netbios, test->realm};
    tarv::proc::RunTool(spec);
}

// The request as the join works on it: names upper-cased, the account without its domain
// prefix or realm suffix, the caller's DC list cut to its field.
struct WorkingCopy {
    // Its szDomain and szUser point into the two members below and szPassword into the caller's
    // request. Do not copy or move a WorkingCopy once Build has filled it, and keep the request
    // alive as long as it is used.
    TARVWINJOIN join;
    char domain[1024] = "";
    std::string user;
};

bool Build(const TARVWINJOIN &req, WorkingCopy *w)
{
    // Fields that are not copied below, szDCIPList among them, reach the join steps as zero or
    // empty.
    memset(&w->join, 0, sizeof w->join);
    w->join.blJoin = req.blJoin;
    if (!Upper(req.szDomain, w->domain, sizeof w->domain))
        return false;
    w->join.szDomain = w->domain;
    w->user = req.szUser;
    // The prefix goes first, then the suffix: "CORP\admin@REALM" becomes "admin@REALM" and then
    // "admin".
    if (const auto slash = w->user.find('\\'); slash != std::string::npos)
        w->user.erase(0, slash + 1);
    if (const auto at = w->user.find('@'); at != std::string::npos)
        w->user.erase(at);
    // Taken only after the edits above; a later change to the string could leave this pointer
    // invalid.
    w->join.szUser = w->user.data();
    w->join.szPassword = req.szPassword;
    w->join.blKeepService = req.blKeepService;
    memcpy(w->join.szDC, req.szDC, strnlen(req.szDC, 127));
    // strnlen stops at the field's size, so a field without a terminator is not read past its end.
    const std::string realm(req.szRealm, strnlen(req.szRealm, sizeof req.szRealm));
    if (!realm.empty())
        Upper(realm.c_str(), w->join.szRealm, sizeof w->join.szRealm);
    const std::string netbios(req.szNetbios, strnlen(req.szNetbios, sizeof req.szNetbios));
    if (!netbios.empty())
        Upper(netbios.c_str(), w->join.szNetbios, sizeof w->join.szNetbios);
    return true;
}

// How Join1 goes on: kTail continues to the service start and the final records, while the others
// return -1. kFail restores the backup, kFailDcTest also starts the DC test before that, and
// kFailRestart starts the service again afterwards. kDone restores nothing, as it is used only
// before the configuration is touched.
enum class Step { kTail, kFail, kFailDcTest, kFailRestart, kDone };

Step Leave(TARVWINJOIN *w)
{
    // On a leave, szDomain is the workgroup to change to. A dot is not in the refused set.
    if (strpbrk(w->szDomain, ";=\"><*+:\\|?,[]/") != nullptr) {
        syslog(LOG_ERR, "%s(%d) bad parameters\n", kFunc, __LINE__);
        Record("Invalid workgroup name.");
        return Step::kDone;
    }
    if (w->blKeepService == 0 && TarvWinNetwork(0) != 1) {
        syslog(LOG_ERR, "%s(%d) win network error:%x", kFunc, __LINE__, TLIBCErrGet());
        Record(kSystemError);
        return Step::kDone;
    }
    // From here on nsswitch may have changed and the service may be stopped, so a failure has to
    // restore and restart.
    if (TARVWinNssSet(0) != 0) {
        syslog(LOG_ERR, "%s(%d) modify nsswitch failed", kFunc, __LINE__);
        return Step::kFailRestart;
    }
    if (ErrWINISmbConfModify1(w, 0, 0) != 0) {
        syslog(LOG_ERR, "%s(%d) modify smb failed:%x", kFunc, __LINE__, TLIBCErrGet());
        return Step::kFailRestart;
    }
    return Step::kTail;
}

Step Join(TARVWINJOIN *w)
{
    TARV_WINS_JOIN_LOG("specify domain name=%s", w->szDomain);
    // A name without a dot also serves as the NetBIOS name when none was given: "CORP" is copied,
    // "CORP.EXAMPLE" is not.
    if (strchr(w->szDomain, '.') == nullptr && w->szNetbios[0] == '\0')
        snprintf(w->szNetbios, sizeof w->szNetbios, "%s", w->szDomain);
    const int ads = WINIAdsJoin(w);
    if (ads < 0)
        return Step::kFailDcTest;
    if (ads > 0) {
        // The DC is tested only after the NT4 join has succeeded; if it cannot be reached, the
        // join still counts as failed.
        if (WININt4Join(w) != 0 || tarv::wins::RecordedDcUnreachable("rpc:desthost", "rpc:mtime"))
            return Step::kFailDcTest;
    }
    if (TarvWinNetwork(0) != 1) {
        syslog(LOG_ERR, "%s(%d) stop samba service failed\n", kFunc, __LINE__);
        Record(kSystemError);
        return Step::kFail;
    }
    tarv::Pause(std::chrono::seconds(1));
    if (TARVWinNssSet(1) != 0) {
        syslog(LOG_ERR, "%s(%d) modify nsswitch failed\n", kFunc, __LINE__);
        return Step::kFailRestart;
    }
    return Step::kTail;
}

void AfterJoin(const TARVWINJOIN &w)
{
    TARVWinSetWbinfoAuthUser(w.szDomain, w.szUser, w.szPassword);
    // The old builds must end before their files are removed, or they could write lists of the
    // former domain again. TARVWinGetAllTrustDomain below also returns without writing its list
    // while a build runs.
    StopListBuild(TARV_WIN_DOMAIN_USER_PID);
    StopListBuild(TARV_WIN_DOMAIN_GROUP_PID);
    unlink("/usr/tarv/etc/private/domain_list");
    Shell("/bin/rm /usr/tarv/etc/private/.db.domain_user* > /dev/null 2>&1");
    Shell("/bin/rm /usr/tarv/etc/private/.db.domain_group* > /dev/null 2>&1");
    TARVWinGetAllTrustDomain();
    if (!tarv::wins::StartDetached(ListBuildChild, nullptr))
        TARV_WINS_JOIN_LOG("fork process to get domain user/group info fail");
}

int Join1(TARVWINJOIN *pJoin)
{
    char oldName[256] = "";
    char oldSid[1024] = "";
    Record("start");
    if (pJoin == nullptr) {
        syslog(LOG_ERR, "%s(%d) bad parameters", kFunc, __LINE__);
        Record(kSystemError);
        return -1;
    }
    // The former domain's name and SID are read before anything changes, because the plugins are
    // told of them at the end.
    int wasDomain = 0;
    if (WINIQuery1(oldName, sizeof oldName, &wasDomain, nullptr) != 0) {
        TARV_WINS_JOIN_LOG("Failed to get domain info.");
        return -1;
    }
    const int hadSid = wasDomain != 0 && TARVWinDomSidGet(oldSid, sizeof oldSid) == 1 ? 1 : 0;
    if (pJoin->szDomain == nullptr || pJoin->szUser == nullptr || pJoin->szPassword == nullptr) {
        syslog(LOG_ERR, "%s(%d) bad parameters", kFunc, __LINE__);
        Record(kSystemError);
        return -1;
    }
    WorkingCopy work;
    if (!Build(*pJoin, &work)) {
        Record(kSystemError);
        return -1;
    }
    TARVWINJOIN *w = &work.join;

    // Old backups go first, since some files are backed up only when they exist; a copy left by an
    // earlier attempt could otherwise be restored.
    for (const char *old : {tarv::wins::kSmbConfBak, "/usr/tarv/etc/private/workgroup.bak",
                            "/usr/tarv/etc/private/domain_user.bak", "/usr/tarv/etc/private/domain_group.bak",
                            tarv::wins::kJoinLog})
        unlink(old);
    // The Samba configuration must be copied; the two files after it may be absent, but a failed
    // copy of either stops the request before any change.
    bool backedUp = Backup(TARV_WIN_SMB_CONF, tarv::wins::kSmbConfBak);
    if (backedUp && Exists(tarv::wins::kWorkgroupFile))
        backedUp = Backup(tarv::wins::kWorkgroupFile, "/usr/tarv/etc/private/workgroup.bak");
    if (backedUp && Exists("/usr/tarv/etc/private/domain_group_member"))
        backedUp = Backup("/usr/tarv/etc/private/domain_group_member", "/usr/tarv/etc/private/domain_group_member.bak");
    if (!backedUp) {
        syslog(LOG_ERR, "%s(%d) backup files failed\n", kFunc, __LINE__);
        Record(kSystemError);
        return -1;
    }

    Step step = w->blJoin == 0 ? Leave(w) : Join(w);
    // A failed start turns a finished join or leave into a failure that is rolled back. With
    // blKeepService set, no start is made here.
    if (step == Step::kTail && w->blKeepService == 0 && TarvWinNetwork(1) != 1) {
        syslog(LOG_ERR, "%s(%d) TarvWinNetwork fail", kFunc, __LINE__);
        step = Step::kFailRestart;
    }
    switch (step) {
    case Step::kDone:
        return -1;
    case Step::kFailDcTest: {
        DcTest test{w->szNetbios, w->szRealm};
        tarv::wins::StartDetached(DcTestChild, &test);
        syslog(LOG_ERR, "%s(%d), Restore", kFunc, __LINE__);
        WINIRestoreJoinBackup();
        return -1;
    }
    // Join has already recorded the state for this case.
    case Step::kFail:
        syslog(LOG_ERR, "%s(%d), Restore", kFunc, __LINE__);
        WINIRestoreJoinBackup();
        return -1;
    case Step::kFailRestart:
        Record(kSystemError);
        syslog(LOG_ERR, "%s(%d), Restore", kFunc, __LINE__);
        WINIRestoreJoinBackup();
        // The start comes after the restore, so that the service reads the restored configuration.
        // Its result does not matter, as the request has failed anyway.
        TarvWinNetwork(1);
        return -1;
    case Step::kTail:
        break;
    }

    if (w->blJoin == 1)
        AfterJoin(*w);
    unlink("/usr/tarv/etc/private/.cannot_connect_to_dc");
    WININotifyDirsvsPlugins(oldName, oldSid, wasDomain, hadSid);
    // A failure here is only logged: the join or leave itself is complete and still reports
    // success.
    if (TARVWinDomainJoinedSet(w->blJoin) != 0)
        TARV_WINS_JOIN_LOG("Failed to save domain info.[0x%04X %s:%d]", TLIBCErrGet(), TLIBCErrGetFile(),
                           TLIBCErrGetLine());
    Record("success");
    return 0;
}

}  // namespace

int TARVWinJoin1(TARVWINJOIN *pJoin)
{
    return tarv::OrOutOfMemory(-1, [&] { return Join1(pJoin); });
}
