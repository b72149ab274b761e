/*
 * Stops, starts, restarts or reloads the services chosen by a bit mask and returns a mask of the
 * result bits they earned. TLIBNetService takes the service manager lock, widens the mask by what
 * changed, and hands it to ActOnServices, which walks kBlocks in table order and lets RunCell
 * carry out the cell for the action. When the caller passes a change record, plugin hooks run
 * before and after the work: the first while the lock is held, the second after its release.
 * Without a record there are no hooks and the mask is used as given.
 */
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/error_keep.h"
#include "common/log.h"
#include "proc/pid_signal.h"
#include "proc/service_script.h"
#include "proc/tool.h"
#include "service/service_internal.h"
#include "tarv/backup.h"
#include "tarv/afputil.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/ftputil.h"
#include "tarv/lock.h"
#include "tarv/plugin.h"
#include "tarv/proc.h"
#include "tarv/service.h"
#include "tarv/wins.h"

namespace {

// The manager's hook context: the hook record and what the scripts are told.
struct NET_SERVICE_PLUGIN_CTX {
    TARVPLUGIN plugin;
    int32_t changeBits;
    int32_t action;
    int32_t result;
};

constexpr int kLockSrvMgrExclusive = 0x1000006;  // TLIB_LOCK_SRVMGR | LOCK_EX | LOCK_NB
constexpr int kLockTimeoutSec = 5;

// The services each change bit brings in.
constexpr uint32_t kWidenIp = 0x360015;
// Each bit here is also in kWidenIp (0x220005 & 0x360015 is 0x220005), so a hostname change that
// comes with an IP change adds no further services.
constexpr uint32_t kWidenHostname = 0x220005;
// The low byte 0xfd includes 0x20, so an MTU change selects the database group, and the blocks
// marked dbGroupHandles then give way to DbGroup.
constexpr uint32_t kWidenMtu = 0x7c7fd7fd;

int NetServicePluginAction(int phase, NET_SERVICE_PLUGIN_CTX *ctx)
{
    if (ctx == nullptr || ctx->plugin.blInit != 1)
        return -1;
    TARVPLUGIN *p = &ctx->plugin;
    // The hook runs only once all five arguments are set; the first that fails ends the chain.
    // RESULT is 0 in the PRE phase and the outcome of the service work in the POST phase.
    if (TARVPluginSetArgInt(p, "SERVICE_IP_CHANGE", (ctx->changeBits & TLIB_NET_SERVICE_CHANGE_IP) ? 1 : 0) != 0 ||
        TARVPluginSetArgInt(p, "SERVICE_HOSTNAME_CHANGE",
                            (ctx->changeBits & TLIB_NET_SERVICE_CHANGE_HOSTNAME) ? 1 : 0) != 0 ||
        TARVPluginSetArgInt(p, "SERVICE_MTU_CHANGE", (ctx->changeBits & TLIB_NET_SERVICE_CHANGE_MTU) ? 1 : 0) != 0 ||
        TARVPluginSetArgInt(p, "SERVICE_DAEMON_ACTION", ctx->action) != 0 ||
        TARVPluginSetArgInt(p, "RESULT", ctx->result) != 0)
        return -1;
    return TARVPluginAction(phase, p);
}

using tarv::proc::RunServiceScript;

int Script(const char *name, const char *word) { return RunServiceScript(name, {word}); }

bool Tool(std::vector<std::string> argv)
{
    tarv::proc::ToolSpec spec;
    spec.argv = std::move(argv);
    return tarv::proc::RunTool(spec).status == 0;
}

bool Hup(const char *pidFile) { return tarv::proc::SignalDaemonByPidFile(pidFile, SIGHUP); }

// How a cell's run counts: any exit status (ran), status 0 (ok), or always.
enum class Test { kRan, kOk, kAlways };

// A negative rc stands for a script that gave no exit status. So rc 1 passes kRan but not kOk, and
// rc -1 passes only kAlways.
bool Passes(Test t, int rc)
{
    switch (t) {
    case Test::kRan: return rc >= 0;
    case Test::kOk: return rc == 0;
    case Test::kAlways: return true;
    }
    return false;
}

enum class Kind {
    kNothing,
    kScript,     // one script with the word; success by the test
    kScripts2,   // two scripts with the word; success when either passes the test
    kStopStart,  // stop, then start (only after a stop that ran, when asked); the start's test
    kHup,        // SIGHUP through the pid file; success when the signal was sent
    kBit,        // nothing run; the bit is earned
    kCall,       // a function of its own; returns the bits earned
};

struct Cell {
    Kind kind = Kind::kNothing;
    const char *script = nullptr;  // the script, or the pid file of kHup
    const char *script2 = nullptr;
    const char *word = nullptr;
    Test test = Test::kRan;
    bool startNeedsStopRan = false;
    int (*call)(int action, int bit) = nullptr;
};

constexpr Cell None() { return {}; }
constexpr Cell Run(const char *s, const char *w, Test t = Test::kRan) { return {Kind::kScript, s, nullptr, w, t}; }
constexpr Cell Run2(const char *a, const char *b, const char *w, Test t)
{
    return {Kind::kScripts2, a, b, w, t};
}
constexpr Cell StopStart(const char *s, Test t, bool needStopRan)
{
    return {Kind::kStopStart, s, nullptr, nullptr, t, needStopRan};
}
constexpr Cell HupOf(const char *pidFile) { return {Kind::kHup, pidFile}; }
constexpr Cell Bit() { return {Kind::kBit}; }
constexpr Cell Call(int (*fn)(int, int)) { return {Kind::kCall, nullptr, nullptr, nullptr, Test::kRan, false, fn}; }

// A row applies when its mask shares a bit with the request. Its bit is what success adds to the
// result; it is 0 where the cell's function supplies its own bits or has none to report.
struct Block {
    uint32_t mask;
    bool dbGroupHandles;  // skipped when the database group (0x20) is selected too
    int bit;
    Cell cells[4];        // stop, start, restart, reload
};

// ---- The blocks that need more than a script ----

int AfpReload(int, int bit)
{
    if (TARVAFPUtilQueryNetwork() <= 0 || TARVAFPUtilIsRunning() != 1)
        return 0;
    if (!Hup("/var/run/afpd.pid"))
        return 0;
    // Both daemons must take the signal for the bit: if killall fails for papd, afpd has already
    // been told, yet the result is 0.
    return Tool({"/usr/bin/killall", "-HUP", "papd"}) ? bit : 0;
}

void ShareCacheClear() { TARVWinValidShareCacheClear(); }

int SmbStart(int, int bit)
{
    const int rc = Script("S80samba.sh", "start");
    // The share cache is cleared whatever the script returned, even when it did not run.
    ShareCacheClear();
    return rc >= 0 ? bit : 0;
}

int SmbRestart(int, int bit)
{
    const int stop = Script("S80samba.sh", "stop");
    // The start is tried whatever the stop gave, and either of them running is enough for the bit.
    const int start = Script("S80samba.sh", "start");
    ShareCacheClear();
    return stop >= 0 || start >= 0 ? bit : 0;
}

int SmbReload(int, int bit)
{
    int got = 0;
    // One delivered signal earns the bit, so smbd may miss its own while nmbd's still counts. With
    // Samba disabled no daemon is signalled, but the cache is still cleared below.
    if (TARVWinSambaIsEnabled()) {
        if (Hup("/var/run/nmbd.pid"))
            got = bit;
        if (Hup("/var/run/smbd.pid"))
            got = bit;
        char joined[1024] = "";
        if (TLIBCFileGetKeyValue("/etc/tarvinfo.conf", "domainjoined", joined, sizeof joined, 0) > 0 &&
            strcasecmp(joined, "yes") == 0 && Hup("/var/run/winbindd.pid"))
            got = bit;
    }
    ShareCacheClear();
    return got;
}

int FtpReload(int, int bit)
{
    if (!TLIBServiceFTPIsEnabled())
        return 0;
    return Tool({"/usr/bin/killall", "-HUP", "ftpd"}) ? bit : 0;
}

int Sftp(int action, int bit)
{
    // Actions count from 1 (stop), so the leading 0 only fills the unused slot; restart, action 3,
    // picks TARV_SFTP_RESTART.
    static constexpr int kSftpAction[] = {0, TARV_SFTP_STOP, TARV_SFTP_START, TARV_SFTP_RESTART, TARV_SFTP_RELOAD};
    return TARVFTPUtilSFTPService(kSftpAction[action]) == 0 ? bit : 0;
}

struct DbScript {
    const char *name;
    int bit;
};
constexpr DbScript kPgsql{"S20pgsql.sh", TLIB_NET_SERVICE_RESULT_PGSQL};
constexpr DbScript kMysql{"S21mysql.sh", TLIB_NET_SERVICE_RESULT_MYSQL};
constexpr DbScript kLogd{"S23tarvlogd.sh", TLIB_NET_SERVICE_RESULT_LOGD};
constexpr DbScript kIndexd{"S66tarvindexd.sh", TLIB_NET_SERVICE_RESULT_INDEX};
constexpr DbScript kXvm{"S86tarvxvm.sh", TLIB_NET_SERVICE_RESULT_MEDIA};
constexpr DbScript kCamwatch{"S82camwatch.sh", TLIB_NET_SERVICE_RESULT_CAMWATCH};

// The database servers and what needs them: dependants stop first and start last.
int DbGroup(int action, int)
{
    static constexpr DbScript kStopOrder[] = {kCamwatch, kXvm, kIndexd, kLogd, kPgsql, kMysql};
    static constexpr DbScript kStartOrder[] = {kPgsql, kMysql, kLogd, kIndexd, kXvm, kCamwatch};
    static constexpr DbScript kDependantsStop[] = {kCamwatch, kXvm, kIndexd, kLogd};
    static constexpr DbScript kDependantsStart[] = {kLogd, kIndexd, kXvm, kCamwatch};
    int got = 0;
    // The bits come from the scripts rather than from the block, so the caller can tell which
    // services' scripts ran. A nonzero exit status still counts.
    auto run = [&got](const DbScript &s, const char *word) {
        if (Script(s.name, word) >= 0)
            got |= s.bit;
    };
    switch (action) {
    case TLIB_NET_SERVICE_STOP:
        for (const DbScript &s : kStopOrder)
            run(s, "stop");
        break;
    case TLIB_NET_SERVICE_START:
        for (const DbScript &s : kStartOrder)
            run(s, "start");
        break;
    default:  // restart and reload alike
        // Dependants are told to stop before their servers go down and to start once both restarts
        // have been tried. These stops are not counted: a dependant's bit comes from its start in
        // the second loop.
        for (const DbScript &s : kDependantsStop)
            Script(s.name, "stop");
        run(kPgsql, "restart");
        run(kMysql, "restart");
        for (const DbScript &s : kDependantsStart)
            run(s, "start");
        break;
    }
    return got;
}

int NetBkp(int action, int bit)
{
    // The cancel comes before the enabled check, so it is run on a stop even when the service is
    // disabled. Its outcome does not affect the bit, and the stat skips it where the tool is
    // absent.
    if (action == TLIB_NET_SERVICE_STOP) {
        struct stat st;
        if (stat("/usr/tarv/bin/backup_taskcancel_all", &st) == 0)
            Tool({"/usr/tarv/bin/backup_taskcancel_all"});
    }
    if (!TARVNetBkpIsEnabled())
        return 0;
    return TARVNetBkpService(action) == 0 ? bit : 0;
}

int CronReload(int, int bit) { return TLIBCFileExist("/var/run/crond.pid") == 1 && Hup("/var/run/crond.pid") ? bit : 0; }

int NfsReload(int, int bit)
{
    // With nfsd alive the bit depends on exportfs exiting with 0. Otherwise nothing is run and the
    // bit is earned at once.
    if (TLIBCProcIsProcAlive(tarv::service::GrepLiteral("[nfsd]").c_str()) == 1)
        return Tool({"/usr/sbin/exportfs", "-ar"}) ? bit : 0;
    return bit;
}

int RecoverMarksClear(int, int)
{
    // A mark that is already gone is no error, so the unlink results are dropped. The 0 returned
    // keeps this step out of the result.
    unlink("/tmp/do_recover.chk");
    unlink("/tmp/do_recover_status.chk");
    return 0;
}

// A service with one script and the three plain words.
constexpr Block Plain(uint32_t mask, bool dbGroupHandles, int bit, const char *script, Cell reload, Test t = Test::kRan)
{
    return {mask, dbGroupHandles, bit, {Run(script, "stop", t), Run(script, "start", t), Run(script, "restart", t), reload}};
}

// One that restarts as a stop followed, when the stop ran, by a start.
constexpr Block StopThenStart(uint32_t mask, bool dbGroupHandles, int bit, const char *script)
{
    return {mask, dbGroupHandles, bit,
            {Run(script, "stop"), Run(script, "start"), StopStart(script, Test::kRan, true), None()}};
}

// The order is the order of execution.
constexpr Block kBlocks[] = {
    {TLIB_NET_SERVICE_AFP, false, TLIB_NET_SERVICE_RESULT_AFP,
     {Run("S81atalk.sh", "stop", Test::kOk), Run("S81atalk.sh", "start", Test::kAlways),
      StopStart("S81atalk.sh", Test::kOk, false), Call(AfpReload)}},
    {TLIB_NET_SERVICE_SMB, false, TLIB_NET_SERVICE_RESULT_SMB,
     {Run("S80samba.sh", "stop"), Call(SmbStart), Call(SmbRestart), Call(SmbReload)}},
    Plain(TLIB_NET_SERVICE_FTP, false, TLIB_NET_SERVICE_RESULT_FTP, "S99ftpd.sh", Call(FtpReload)),
    {TLIB_NET_SERVICE_SFTP, false, TLIB_NET_SERVICE_RESULT_SFTP, {Call(Sftp), Call(Sftp), Call(Sftp), Call(Sftp)}},
    Plain(TLIB_NET_SERVICE_MEDIA, true, TLIB_NET_SERVICE_RESULT_MEDIA, "S86tarvxvm.sh", Run("S86tarvxvm.sh", "restart")),
    {TLIB_NET_SERVICE_DB_ENTRY2, true, TLIB_NET_SERVICE_RESULT_DB_ENTRY2, {Bit(), Bit(), Bit(), Bit()}},
    Plain(TLIB_NET_SERVICE_INDEX, true, TLIB_NET_SERVICE_RESULT_INDEX, "S66tarvindexd.sh",
          Run("S66tarvindexd.sh", "restart")),
    {TLIB_NET_SERVICE_DB, false, 0, {Call(DbGroup), Call(DbGroup), Call(DbGroup), Call(DbGroup)}},
    {TLIB_NET_SERVICE_NETBKP, false, TLIB_NET_SERVICE_RESULT_NETBKP, {Call(NetBkp), Call(NetBkp), None(), None()}},
    Plain(TLIB_NET_SERVICE_HTTP_SYS, false, TLIB_NET_SERVICE_RESULT_HTTP, "S97apache-sys.sh",
          HupOf("/var/run/httpd-sys.pid")),
    Plain(TLIB_NET_SERVICE_HTTP_USER, false, TLIB_NET_SERVICE_RESULT_HTTP, "S97apache-user.sh",
          HupOf("/var/run/httpd-user.pid")),
    Plain(TLIB_NET_SERVICE_WEBDAV, false, TLIB_NET_SERVICE_RESULT_HTTP, "S97apache-webdav.sh",
          HupOf("/var/run/httpd-webdav.pid")),
    {TLIB_NET_SERVICE_DB_ENTRY1, true, TLIB_NET_SERVICE_RESULT_DB_ENTRY1, {Bit(), Bit(), None(), None()}},
    {TLIB_NET_SERVICE_PRINTER, false, TLIB_NET_SERVICE_RESULT_PRINTER,
     {Run2("S55cupsd.sh", "S56gcpd.sh", "stop", Test::kOk), Run2("S55cupsd.sh", "S56gcpd.sh", "start", Test::kOk),
      Run2("S55cupsd.sh", "S56gcpd.sh", "restart", Test::kOk),
      Run2("S55cupsd.sh", "S56gcpd.sh", "reload", Test::kOk)}},
    {TLIB_NET_SERVICE_CRON, false, TLIB_NET_SERVICE_RESULT_CRON,
     {Run("S04crond.sh", "stop"), Run("S04crond.sh", "start"), StopStart("S04crond.sh", Test::kRan, true),
      Call(CronReload)}},
    StopThenStart(TLIB_NET_SERVICE_THUMB, false, TLIB_NET_SERVICE_RESULT_THUMB, "S77tarvmkthumbd.sh"),
    StopThenStart(TLIB_NET_SERVICE_FLV, false, TLIB_NET_SERVICE_RESULT_FLV, "S88tarvmkflvd.sh"),
    StopThenStart(TLIB_NET_SERVICE_CAMWATCH, true, TLIB_NET_SERVICE_RESULT_CAMWATCH, "S82camwatch.sh"),
    Plain(TLIB_NET_SERVICE_NFS, false, TLIB_NET_SERVICE_RESULT_NFS, "S83nfsd.sh", Call(NfsReload)),
    {TLIB_NET_SERVICE_RECOVER, false, 0, {Call(RecoverMarksClear), None(), None(), None()}},
    Plain(TLIB_NET_SERVICE_BONJOUR, false, TLIB_NET_SERVICE_RESULT_BONJOUR, "S99avahi.sh", None()),
    Plain(TLIB_NET_SERVICE_RELAY, false, TLIB_NET_SERVICE_RESULT_RELAY, "S13tarvrelayd.sh",
          Run("S13tarvrelayd.sh", "hup")),
    // Not among the database group's own: with 0x20 it runs a second time.
    Plain(TLIB_NET_SERVICE_LOGD, false, TLIB_NET_SERVICE_RESULT_LOGD, "S23tarvlogd.sh", None(), Test::kOk),
    Plain(TLIB_NET_SERVICE_ISCSITRG, false, TLIB_NET_SERVICE_RESULT_ISCSITRG, "S78iscsitrg.sh", None()),
    Plain(TLIB_NET_SERVICE_LDAP_CLIENT, false, TLIB_NET_SERVICE_RESULT_LDAP_CLIENT, "S11nslcd.sh", None()),
    Plain(TLIB_NET_SERVICE_LDAP_SERVER, false, TLIB_NET_SERVICE_RESULT_LDAP_SERVER, "S10slapd.sh", None()),
    Plain(TLIB_NET_SERVICE_PPPOERELAY, false, TLIB_NET_SERVICE_RESULT_PPPOERELAY, "S02pppoerelay.sh", None()),
};

int RunCell(const Cell &c, int action, int bit)
{
    switch (c.kind) {
    case Kind::kNothing: return 0;
    case Kind::kScript: return Passes(c.test, Script(c.script, c.word)) ? bit : 0;
    case Kind::kScripts2: {
        // Both scripts run before their results are combined; a || placed between the two calls
        // would skip S56gcpd.sh whenever S55cupsd.sh passed.
        const bool first = Passes(c.test, Script(c.script, c.word));
        const bool second = Passes(c.test, Script(c.script2, c.word));
        return first || second ? bit : 0;
    }
    case Kind::kStopStart: {
        const int stop = Script(c.script, "stop");
        // With the flag set, a stop that gave no exit status ends the restart here and the start
        // is not tried. AFP leaves the flag off and starts regardless. In both cases only the
        // start is put to the test.
        if (c.startNeedsStopRan && stop < 0)
            return 0;
        return Passes(c.test, Script(c.script, "start")) ? bit : 0;
    }
    case Kind::kHup: return Hup(c.script) ? bit : 0;
    case Kind::kBit: return bit;
    case Kind::kCall: return c.call(action, bit);
    }
    return 0;
}

int ActOnServices(uint32_t mask, int action)
{
    // This guards the action - 1 index below: the cells run from stop at 0 to reload at 3, so an
    // action outside the range touches no service and gives 0.
    if (action < TLIB_NET_SERVICE_STOP || action > TLIB_NET_SERVICE_RELOAD)
        return 0;
    const bool dbGroup = (mask & TLIB_NET_SERVICE_DB) != 0;
    int result = 0;
    for (const Block &b : kBlocks) {
        // If the mask names both the index service and the database group, the index block is
        // passed over and DbGroup runs S66tarvindexd.sh in its own order. Without the group's bit
        // the block runs by itself.
        if ((mask & b.mask) == 0 || (b.dbGroupHandles && dbGroup))
            continue;
        // Blocks may share a bit: the three Apache blocks all report TLIB_NET_SERVICE_RESULT_HTTP,
        // so that bit says at least one of them succeeded, not which.
        result |= RunCell(b.cells[action - 1], action, b.bit);
    }
    return result;
}

}  // namespace

TLIB_NET_SERVICE_RESULT TLIBNetService(TLIB_NET_SERVICE_MASK mask, TLIB_NET_SERVICE_ACTION action,
                                       const TLIB_NET_SERVICE_CHANGE *change)
{
    // A zero mask is accepted when there are change bits, since these can widen it below. The -1
    // returned on failure has all its bits set, so compare with -1 before testing single bits; 0
    // means that no bit was earned.
    if (mask == 0 && (change == nullptr || change->changeBits == 0)) {
        syslog(LOG_ERR, "%s(%d):  bad parameter", "TLIBNetService", __LINE__);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The lock covers the PRE hook and the service work. An early return added between here and
    // the unlock would leave it held.
    if (TLIBCFileLock(kLockSrvMgrExclusive, kLockTimeoutSec) != 0) {
        syslog(LOG_ERR, "%s(%d): lock failed", "TLIBNetService", __LINE__);
        return -1;
    }
    NET_SERVICE_PLUGIN_CTX ctx;
    std::memset(&ctx, 0, sizeof ctx);
    int result = 0;
    bool hooked = false;
    if (change != nullptr) {
        if (TARVPluginInit("service", "service", &ctx.plugin) != 0) {
            syslog(LOG_ERR, "%s:%d Fail to do plugin init" TLIBC_ERR_FMT, "service_net_service", __LINE__,
                   TLIBC_ERR_ARGS);
            result = -1;
        } else {
            hooked = true;
            ctx.changeBits = change->changeBits;
            ctx.action = action;
            ctx.result = 0;
            // The hook is told the change bits before the mask is widened. Its failure is only
            // logged, and the services are still acted on.
            if (NetServicePluginAction(TARV_PLUGIN_ACTION_PRE, &ctx) != 0)
                TARV_LOG(LOG_ERR, "Fail to execute service plugin (PRE)");
            // Each widening is or-ed in, so services the caller named stay selected. A hostname
            // change with a zero mask acts on 0x220005 alone.
            if (ctx.changeBits & TLIB_NET_SERVICE_CHANGE_IP)
                mask |= kWidenIp;
            if (ctx.changeBits & TLIB_NET_SERVICE_CHANGE_HOSTNAME)
                mask |= kWidenHostname;
            if (ctx.changeBits & TLIB_NET_SERVICE_CHANGE_MTU)
                mask |= kWidenMtu;
        }
    }
    if (change == nullptr || hooked)
        result = ActOnServices(mask, action);
    // A failed hook set-up releases the lock too: it is counted per process, and a hold
    // left behind would block every other process's service change.
    TLIBCFileUnlock(TLIB_LOCK_SRVMGR);

    if (change != nullptr) {
        tarv::ErrorKeep keep;
        // The hook sees the final result but cannot alter what the caller gets: failures from here
        // on are only logged.
        ctx.result = result;
        if (NetServicePluginAction(TARV_PLUGIN_ACTION_POST, &ctx) != 0)
            TARV_LOG(LOG_ERR, "Fail to execute service plugin (POST)");
        if (TARVPluginExit(&ctx.plugin) != 0)
            TARV_LOG(LOG_ERR, "Fail to do plugin exit" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
    }
    return result;
}
