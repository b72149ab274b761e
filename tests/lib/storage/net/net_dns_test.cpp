// The resolver settings and the update of "/etc/resolv.conf", with the real diff and cp,
// stand-in service scripts and a stand-in process listing.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/list.h"
#include "tarv/lock.h"
#include "tarv/net.h"
#include "tarv_test.h"

namespace {

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

const char kOld[] = "nameserver\t192.168.0.1\n";

std::string InfoKey(const char *key)
{
    char value[64] = "";
    if (TLIBCFileGetKeyValue("/etc/tarvinfo.conf", key, value, sizeof value, 0) <= 0)
        return "<absent>";
    return value;
}

mode_t ModeOf(const char *path)
{
    struct stat st {};
    stat(path, &st);
    return st.st_mode & 07777;
}

// Whether another process can take the lock exclusively at once.
bool OtherProcessTakes(int lock)
{
    const pid_t pid = fork();
    if (pid == 0) {
        TLIBCFileLockCloseAll();
        _exit(TLIBCFileLock(lock | LOCK_EX | LOCK_NB, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Another process holding a lock until the object goes.
class Holder {
public:
    explicit Holder(int lock)
    {
        int p[2];
        if (pipe(p) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            TLIBCFileLockCloseAll();
            const char c = TLIBCFileLock(lock | LOCK_EX, 0) == 0 ? 'y' : 'n';
            (void)!write(p[1], &c, 1);
            pause();
            _exit(0);
        }
        char c = 0;
        held_ = read(p[0], &c, 1) == 1 && c == 'y';
        close(p[0]);
        close(p[1]);
    }
    ~Holder()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

std::vector<std::string> StagingLeftovers(const std::string &prefix = "resolv.conf.static.")
{
    std::vector<std::string> out;
    if (DIR *d = opendir("/etc")) {
        while (const dirent *e = readdir(d)) {
            if (std::string(e->d_name).rfind(prefix, 0) == 0 && !tarvtest::IsBoundTreeFolder("/etc", e->d_name))
                out.push_back(e->d_name);
        }
        closedir(d);
    }
    return out;
}

class NetDns : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::MakeDirs("/tmp/lock");
        tarvtest::MakeDirs("/etc/ppp");
        tarvtest::MakeDirs("/etc/dhcpc");
        WriteFile("/etc/tarvinfo.conf", "dns_mode=\"static\"\n");
        tarvtest::RemoveAll(TARV_RESOLV_CONF);  // the host's may be a link
        WriteFile(TARV_RESOLV_CONF, kOld, 0600);
        relay_ = std::make_unique<tarvtest::StandIn>(tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S13tarvrelayd.sh"));
        ddns_ = std::make_unique<tarvtest::StandIn>(tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S09DDNS.sh"));
        ps_ = std::make_unique<tarvtest::StandIn>(tarvtest::InstallStandIn("/bin/ps", "  40 root 900 S /usr/sbin/nmbd\n"));
    }
    static TLIBSZLIST *List(const std::vector<const char *> &items)
    {
        TLIBSZLIST *l = TLIBCSzListAlloc(512);
        for (const char *i : items)
            TLIBCSzListPush(&l, i);
        return l;
    }
    std::unique_ptr<tarvtest::StandIn> relay_, ddns_, ps_;
};

TEST_F(NetDns, ListSetStagesTheServersAndUpdatesInStaticMode)
{
    WriteFile("/etc/tarvinfo.conf", "dns_mode=\"auto\"\n");
    TLIBSZLIST *one = List({"fe80::1"});
    ASSERT_EQ(TLIBNetDNSListSet(one), 0);
    TLIBCSzListFree(one);
    EXPECT_EQ(ReadFile(TARV_RESOLV_CONF), "nameserver\tfe80::1\n");
    EXPECT_EQ(ModeOf(TARV_RESOLV_CONF), 0644u);
    EXPECT_EQ(InfoKey("dns_mode"), "static");
    EXPECT_FALSE(Exists(TARV_RESOLV_CONF_STATIC));
    EXPECT_FALSE(Exists(TARV_RESOLV_CONF_UPDATE));
    EXPECT_EQ(relay_->CommandLines(), std::vector<std::string>{"hup"});
    EXPECT_TRUE(ddns_->Calls().empty());

    ASSERT_EQ(TLIBNetDNSSet("10.0.0.53"), 0);
    EXPECT_EQ(ReadFile(TARV_RESOLV_CONF), "nameserver\t10.0.0.53\n");

    WriteFile("/etc/tarvinfo.conf", "dns_mode=\"auto\"\n");
    const std::vector<std::vector<const char *>> refused = {{"8.8.8.8", ""}, {"1.2.3"}, {}};
    for (const auto &items : refused) {
        TLIBSZLIST *l = List(items);
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBNetDNSListSet(l), -1) << items.size();
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        TLIBCSzListFree(l);
    }
    for (const char *bad : {"", "1.2.3", "host.example"}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBNetDNSSet(bad), -1) << bad;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER) << bad;
    }
    EXPECT_EQ(TLIBNetDNSSet(nullptr), -1);
    EXPECT_EQ(TLIBNetDNSListSet(nullptr), -1);
    EXPECT_EQ(ReadFile(TARV_RESOLV_CONF), "nameserver\t10.0.0.53\n");
    EXPECT_EQ(InfoKey("dns_mode"), "auto");
    EXPECT_FALSE(Exists(TARV_RESOLV_CONF_STATIC));
}

TEST_F(NetDns, AFailedStagingWriteKeepsTheOldList)
{
    WriteFile(TARV_RESOLV_CONF_STATIC, "nameserver\t1.1.1.1\n");
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    TLIBSZLIST *l = List({"2001:db8:ffff:ffff:ffff:ffff:ffff:1"});
    TLIBCErrSetCode(0);
    const int result = TLIBNetDNSListSet(l);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    TLIBCSzListFree(l);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_WRITE);
    EXPECT_EQ(ReadFile(TARV_RESOLV_CONF_STATIC), "nameserver\t1.1.1.1\n");
    EXPECT_EQ(StagingLeftovers(), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(TARV_RESOLV_CONF), kOld);
}

TEST_F(NetDns, UpdateReplacesOnlyWhatDiffersAndRestoresOnFailure)
{
    // Equal to the live file: nothing to do, so no lock is asked for (another holds it).
    {
        Holder other(TLIB_LOCK_HOST);
        ASSERT_TRUE(other.held());
        WriteFile(TARV_RESOLV_CONF_STATIC, kOld);
        EXPECT_EQ(TLIBNetDNSUpdate(), 0);
        EXPECT_FALSE(Exists(TARV_RESOLV_CONF_STATIC));
        EXPECT_TRUE(relay_->Calls().empty());
        EXPECT_EQ(ModeOf(TARV_RESOLV_CONF), 0600u);
    }

    // The copy fails (its file cannot be written): the old file stays.
    WriteFile(TARV_RESOLV_CONF_STATIC, "nameserver\t9.9.9.9\n");
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    TLIBCErrSetCode(0);
    const int result = TLIBNetDNSUpdate();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_COPY);
    EXPECT_EQ(ReadFile(TARV_RESOLV_CONF), kOld);
    EXPECT_FALSE(Exists(TARV_RESOLV_CONF_UPDATE));
    EXPECT_FALSE(Exists(TARV_RESOLV_CONF_STATIC));
    EXPECT_EQ(StagingLeftovers("resolv.conf."), std::vector<std::string>{});
    EXPECT_TRUE(relay_->Calls().empty());
    EXPECT_TRUE(tarvtest::SyslogContains("copy /etc/resolv.conf form /etc/resolv.conf.static failed"));
}

TEST_F(NetDns, UpdateWithTheRealCopy)
{
    WriteFile(TARV_RESOLV_CONF_STATIC, "nameserver\t9.9.9.9\n");
    EXPECT_EQ(TLIBNetDNSUpdate(), 0);
    EXPECT_EQ(ReadFile(TARV_RESOLV_CONF), "nameserver\t9.9.9.9\n");
    EXPECT_EQ(ModeOf(TARV_RESOLV_CONF), 0644u);
    EXPECT_FALSE(Exists(TARV_RESOLV_CONF_STATIC));
    EXPECT_FALSE(Exists(TARV_RESOLV_CONF_UPDATE));
    EXPECT_EQ(relay_->CommandLines(), std::vector<std::string>{"hup"});
    EXPECT_TRUE(ddns_->Calls().empty());
    EXPECT_TRUE(OtherProcessTakes(TLIB_LOCK_HOST));

    // Static mode without a new list keeps the live file.
    EXPECT_EQ(TLIBNetDNSUpdate(), 0);
    EXPECT_EQ(ReadFile(TARV_RESOLV_CONF), "nameserver\t9.9.9.9\n");
    EXPECT_EQ(relay_->Calls().size(), 1u);
}

TEST_F(NetDns, AutoModeTakesTheConnectionsFile)
{
    WriteFile("/etc/tarvinfo.conf", "dns_mode=\"auto\"\npppoe_enable=\"no\"\n");
    WriteFile(TARV_RESOLV_CONF_DHCPC, "nameserver\t10.1.1.1\n");
    // A DHCP client's file without the client is stale.
    EXPECT_EQ(TLIBNetDNSUpdate(), 0);
    EXPECT_FALSE(Exists(TARV_RESOLV_CONF_DHCPC));
    EXPECT_EQ(ReadFile(TARV_RESOLV_CONF), kOld);

    WriteFile(TARV_RESOLV_CONF_DHCPC, "nameserver\t10.1.1.1\n");
    ps_->Answer("  " + tarvtest::ListedPid("/sbin/dhcpcd") + " root 900 S /sbin/dhcpcd -B eth0\n");
    EXPECT_EQ(TLIBNetDNSUpdate(), 0);
    EXPECT_EQ(ReadFile(TARV_RESOLV_CONF), "nameserver\t10.1.1.1\n");

    WriteFile("/etc/tarvinfo.conf", "dns_mode=\"auto\"\npppoe_enable=\"yes\"\n");
    WriteFile(TARV_RESOLV_CONF_PPPOE, "nameserver\t172.16.0.1\n");
    ps_->Answer("  " + tarvtest::ListedPid("/sbin/dhcpcd") + " root 900 S /sbin/dhcpcd -B eth0\n  " + tarvtest::ListedPid("/usr/sbin/adsl-connect") +
                " root 900 S /bin/sh /usr/sbin/adsl-connect\n");
    EXPECT_EQ(TLIBNetDNSUpdate(), 0);
    EXPECT_EQ(ReadFile(TARV_RESOLV_CONF), "nameserver\t172.16.0.1\n");
    EXPECT_EQ(relay_->Calls().size(), 2u);

    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBNetDNSModeSet("Static"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TLIBNetDNSModeSet(nullptr), -1);
    EXPECT_EQ(InfoKey("dns_mode"), "auto");
    EXPECT_EQ(TLIBNetDNSModeSet("static"), 0);
    EXPECT_EQ(InfoKey("dns_mode"), "static");
}

TEST_F(NetDns, BackupAndLockBelongToTheCallThatTookThem)
{
    // Another process updates: its backup and the live file stay as they are.
    {
        Holder other(TLIB_LOCK_HOST);
        ASSERT_TRUE(other.held());
        WriteFile(TARV_RESOLV_CONF_UPDATE, "nameserver\t5.5.5.5\n");
        WriteFile(TARV_RESOLV_CONF_STATIC, "nameserver\t9.9.9.9\n");
        EXPECT_EQ(TLIBNetDNSUpdate(), -1);
        EXPECT_EQ(ReadFile(TARV_RESOLV_CONF), kOld);
        EXPECT_EQ(ReadFile(TARV_RESOLV_CONF_UPDATE), "nameserver\t5.5.5.5\n");
        EXPECT_FALSE(Exists(TARV_RESOLV_CONF_STATIC));
        EXPECT_TRUE(tarvtest::SyslogContains("TLIBCFileLock failed."));
    }
    // Nothing to do: the backup is not this call's to delete.
    EXPECT_EQ(TLIBNetDNSUpdate(), 0);
    EXPECT_TRUE(Exists(TARV_RESOLV_CONF_UPDATE));

    // A caller's own shared hold outlives an update with nothing to do.
    ASSERT_EQ(TLIBCFileLock(TLIB_LOCK_HOST | LOCK_SH | LOCK_NB, 0), 0);
    EXPECT_EQ(TLIBNetDNSUpdate(), 0);
    EXPECT_FALSE(OtherProcessTakes(TLIB_LOCK_HOST));
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_HOST), 0);
    EXPECT_TRUE(OtherProcessTakes(TLIB_LOCK_HOST));
}

}  // namespace
