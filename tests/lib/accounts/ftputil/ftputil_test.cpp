// FTP and SFTP settings over fixture configuration files.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "proc/tool.h"
#include "tarv/error.h"
#include "tarv/ftputil.h"
#include "tarv/list.h"
#include "as_user.h"
#include "tarv_test.h"

using tarvtest::WriteFile;

namespace {

// Replaces the whole configuration file, so a key from an earlier call is gone. The switches test
// relies on this when FIPS drops from 1 to 0.
void Conf(const std::string &text) { WriteFile("/etc/tarvinfo.conf", text); }

// Copies the strings out, so the result can be compared as a plain vector whatever happens to the
// list later. A null list gives an empty vector.
std::vector<std::string> Items(TLIBSZLIST *list)
{
    std::vector<std::string> out;
    for (int i = 0; list != nullptr && i < list->nItem; ++i)
        out.emplace_back(TLIBCSzListGet(list, i));
    return out;
}

TEST(FtpConfig, TlsModeFromTheThreeKeys)
{
    struct Case {
        const char *conf;
        int mode;
    } cases[] = {
        {"runftpd=\"YES\"\n", TARV_FTP_SSL_BOTH},
        {"runftpd=\"yes\"\nftponlyssl=\"yes\"\n", TARV_FTP_SSL_ONLYSECURE},
        {"ftpenablessl=\"Both\"\nrunftpd=\"yes\"\n", TARV_FTP_SSL_BOTH},
        {"ftpenablessl=\"onlysecure\"\nrunftpd=\"yes\"\n", TARV_FTP_SSL_ONLYSECURE},
        {"ftpenablessl=\"nosecure\"\nrunftpd=\"no\"\n", TARV_FTP_SSL_OFF},
        {"ftpenablessl=\"nosecure\"\nrunftpd=\"yes\"\n", TARV_FTP_SSL_NOSECURE},
        {"ftpenablessl=\"weird\"\nrunftpd=\"yes\"\n", TARV_FTP_SSL_OFF},
    };
    for (const Case &c : cases) {
        Conf(c.conf);
        TARVFTPCONFIG cfg;
        ASSERT_EQ(TARVFTPUtilFTPConfigGet(&cfg), 0) << c.conf;
        EXPECT_EQ(cfg.sslMode, c.mode) << c.conf;
    }
}

TEST(FtpConfig, FieldsFromTheirKeys)
{
    // The flags are spelled "YES", "Yes" and "yes" on purpose: all three must read as 1. The empty
    // ftpport must come back as "21", not as an empty string.
    Conf("ftpport=\"\"\nftpanonymousroot=\"/volume1/pub\"\nftp_trans_ext_ip=\"YES\"\nftpflowcontrol=\"yes\"\n"
         "ftpmaxuploadrate=\"120\"\nftpmaxdownloadrate=\"340\"\nftplowport=\"55536\"\nftphighport=\"55663\"\n"
         "ftpUserChroot=\"yes\"\nftp_enable_fxp=\"Yes\"\nftpxferlog=\"no\"\n");
    TARVFTPCONFIG cfg;
    ASSERT_EQ(TARVFTPUtilFTPConfigGet(&cfg), 0);
    EXPECT_STREQ(cfg.port, "21");
    EXPECT_STREQ(cfg.anonymousRoot, "/volume1/pub");
    EXPECT_EQ(cfg.externalIp, 1);
    EXPECT_EQ(cfg.flowControl, 1);
    EXPECT_EQ(cfg.maxUploadRate, 120);
    EXPECT_EQ(cfg.maxDownloadRate, 340);
    EXPECT_EQ(cfg.pasvLowPort, 55536);
    EXPECT_EQ(cfg.pasvHighPort, 55663);
    EXPECT_EQ(cfg.userChroot, 1);
    EXPECT_EQ(cfg.fxp, 1);
    EXPECT_EQ(cfg.xferLog, 0);

    Conf("ftpport=\"123456789\"\n");  // does not fit the field
    EXPECT_EQ(TARVFTPUtilFTPConfigGet(&cfg), -1);
}

TEST(FtpConfig, DefaultPassiveRange)
{
    // The low port stays at 55536 and only the width changes, both ends included: no maxservices
    // gives 8 ports (55536 to 55543), 64 gives 4, and 16 gives 2. A value that is no number ends
    // up with the same 2 ports as 16.
    struct Case {
        const char *defaults;
        int low, high;
    } cases[] = {
        {"", 55536, 55543},
        {"maxservices=\"64\"\n", 55536, 55539},
        {"maxservices=\"16\"\n", 55536, 55537},  // never a high port below the low one
        {"maxservices=\"abc\"\n", 55536, 55537},
    };
    for (const Case &c : cases) {
        WriteFile("/etc.defaults/tarvinfo.conf", c.defaults);
        // Zeroed for each row, so that numbers left by the row before cannot pass for an answer.
        int32_t range[2] = {0, 0};
        ASSERT_EQ(TARVFTPUtilDefaultPasvPortGet(range), 0) << c.defaults;
        EXPECT_EQ(range[0], c.low) << c.defaults;
        EXPECT_EQ(range[1], c.high) << c.defaults;
    }
    // Cleared first, so that the code read below can only come from the call with the null
    // pointer.
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVFTPUtilDefaultPasvPortGet(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(FtpConfig, IdleTimeoutAndSwitches)
{
    // 7200 is the highest value accepted here, and 7201 falls back to 300. A missing key also
    // gives 300 but without a log line, while a value that is present and unusable is reported.
    struct Case {
        const char *conf;
        int timeout;
        bool logged;
    } cases[] = {
        {"", 300, false},
        {"ftptimeout=\"0\"\n", 300, true},
        {"ftptimeout=\"7201\"\n", 300, true},
        {"ftptimeout=\"7200\"\n", 7200, false},
        {"ftptimeout=\"abc\"\n", 300, true},
    };
    for (const Case &c : cases) {
        Conf(c.conf);
        // Without this, the message logged for "7201" would still be there when the "7200" row
        // expects none.
        tarvtest::SyslogClear();
        EXPECT_EQ(TARVFTPUtilFTPTimeoutGet(), c.timeout) << c.conf;
        EXPECT_EQ(tarvtest::SyslogContains("is out of range, set it to default value to run ftpd."), c.logged)
            << c.conf;
    }
    Conf("ftp_enable_umask=\"yes\"\nftp_enable_fips=\"YES\"\n");
    EXPECT_EQ(TARVFTPUtilUmaskIsEnabled(), 1);
    EXPECT_EQ(TARVFTPUtilAsciiModeIsEnabled(), 0);
    EXPECT_EQ(TARVFTPUtilFipsIsEnabled(), 1);
    // This text has no ftp_enable_fips key, so the FIPS switch must read as off again.
    Conf("ftp_enable_ascii_mode=\"yes\"\n");
    EXPECT_EQ(TARVFTPUtilAsciiModeIsEnabled(), 1);
    EXPECT_EQ(TARVFTPUtilFipsIsEnabled(), 0);
}

TEST(FtpChroot, ReadsNamesAndDomainUsersWhenHomesAreOn)
{
    // The comment and the blank line must be skipped, and "dave" must count although no newline
    // ends it. The names are not expected in file order: "dave" comes before "DOM\carol".
    WriteFile(TARV_FTP_CHROOT_CONF, "alice\n#x\n\nDOM\\carol\ndave");
    struct Case {
        const char *conf;
        std::vector<std::string> names;
    } cases[] = {
        {"enableduserhome=\"yes\"\n", {"alice", "dave", "DOM\\carol"}},
        {"", {"alice", "dave"}},
    };
    for (const Case &c : cases) {
        Conf(c.conf);
        // The caller allocates the list and frees it. The call only fills it and returns how many
        // names it found: 3 with user homes on, 2 without, because the domain user drops out.
        TLIBSZLIST *list = TLIBCSzListAlloc(1024);
        EXPECT_EQ(TARVFTPUtilChrootUserEnum(&list), static_cast<int>(c.names.size())) << c.conf;
        EXPECT_EQ(Items(list), c.names) << c.conf;
        TLIBCSzListFree(list);
    }

    // With no chroot file the call succeeds with 0 and leaves earlier entries alone. The return
    // value counts what was found, not what the list holds, which is still one item here.
    tarvtest::RemoveAll(TARV_FTP_CHROOT_CONF);
    TLIBSZLIST *list = TLIBCSzListAlloc(1024);
    ASSERT_GE(TLIBCSzListPush(&list, "keep"), 0);
    EXPECT_EQ(TARVFTPUtilChrootUserEnum(&list), 0);
    EXPECT_EQ(Items(list), std::vector<std::string>{"keep"});
    TLIBCSzListFree(list);
    // Both a null list and a null pointer to it are errors, since the call does not allocate a
    // list by itself.
    TLIBSZLIST *none = nullptr;
    EXPECT_EQ(TARVFTPUtilChrootUserEnum(&none), -1);
    EXPECT_EQ(TARVFTPUtilChrootUserEnum(nullptr), -1);
}

TEST(SftpConfig, BothPartsAndFree)
{
    Conf("runsftp=\"yes\"\nsftpPort=\"2222\"\nftpanonymousroot=\"/volume1/pub\"\nftpanonymouslogin=\"yes\"\n"
         "ftpUserChroot=\"yes\"\n");
    WriteFile(TARV_FTP_CHROOT_CONF, "bob\nalice\n");
    // Must start zeroed: the getter releases what the record already holds, so stray pointer
    // values here would be taken for memory to free.
    TARVSFTPCONFIG cfg{};
    ASSERT_EQ(TARVFTPUtilSFTPConfigGet(TARV_SFTP_CONFIG_SETTINGS | TARV_SFTP_CONFIG_CHROOT_USERS, &cfg), 0);
    EXPECT_EQ(cfg.enabled, 1);
    EXPECT_EQ(cfg.port, 2222);
    EXPECT_EQ(cfg.anonymousLogin, 1);
    EXPECT_EQ(cfg.userChroot, 1);
    ASSERT_NE(cfg.anonymousRoot, nullptr);
    EXPECT_STREQ(cfg.anonymousRoot, "/volume1/pub");
    EXPECT_EQ(Items(cfg.chrootUsers), (std::vector<std::string>{"alice", "bob"}));
    // Asking again replaces what the record holds (the sanitizers see a leak otherwise).
    ASSERT_EQ(TARVFTPUtilSFTPConfigGet(TARV_SFTP_CONFIG_SETTINGS | TARV_SFTP_CONFIG_CHROOT_USERS, &cfg), 0);
    // Freeing also sets the pointers to null, which is what lets the same record be passed to the
    // getter again below.
    TARVFTPUtilSFTPConfigFree(&cfg);
    EXPECT_EQ(cfg.anonymousRoot, nullptr);
    EXPECT_EQ(cfg.chrootUsers, nullptr);
    TARVFTPUtilSFTPConfigFree(nullptr);

    // A port that is no number falls back to 22, a missing runsftp reads as 0, and a missing
    // anonymous root stays null instead of becoming an empty string.
    Conf("sftpPort=\"x\"\n");
    ASSERT_EQ(TARVFTPUtilSFTPConfigGet(TARV_SFTP_CONFIG_SETTINGS, &cfg), 0);
    EXPECT_EQ(cfg.port, 22);
    EXPECT_EQ(cfg.enabled, 0);
    EXPECT_EQ(cfg.anonymousRoot, nullptr);
    TARVFTPUtilSFTPConfigFree(&cfg);
    EXPECT_EQ(TARVFTPUtilSFTPConfigGet(TARV_SFTP_CONFIG_SETTINGS, nullptr), -1);
}

TEST(SftpConfig, RunningMeansTheRightDaemonForThePort)
{
    const std::string sshd = "  " + tarvtest::ListedPid("/usr/sbin/sshd") + " root  1234 S  /usr/sbin/sshd -D\n";
    const std::string sftpd = "  " + tarvtest::ListedPid("/usr/sbin/sftpd") + " root  1234 S  /usr/sbin/sftpd -D\n";
    // A user's own session process carries the daemon's name too.
    tarvtest::NamedProcess session("sshd: eve@pts/0", {}, tarvtest::kOtherUid);
    const std::string userSshd = "  " + std::to_string(session.pid()) + " eve  1234 S  sshd: eve@pts/0\n";
    auto ps = tarvtest::InstallStandIn("/bin/ps", sshd);
    // On the default port 22 the check looks for sshd, and on any other port used here for sftpd.
    // So sshd in the list counts for nothing once the port is 2222, and a listed daemon counts for
    // nothing when runsftp is "no". The last row shows that a title starting with "sshd" is not
    // enough.
    struct Case {
        const char *conf;
        std::string ps;
        int running;
    } cases[] = {
        {"runsftp=\"yes\"\n", sshd, 1},
        {"runsftp=\"yes\"\nsftpPort=\"2222\"\n", sshd, 0},
        {"runsftp=\"yes\"\nsftpPort=\"2222\"\n", sftpd, 1},
        {"runsftp=\"no\"\n", sshd, 0},
        {"runsftp=\"yes\"\n", userSshd, 0},
    };
    for (const Case &c : cases) {
        Conf(c.conf);
        // The listing has to be in place before the query, which reads it through the replaced
        // "/bin/ps".
        ps.Answer(c.ps);
        EXPECT_EQ(TARVFTPUtilSFTPIsRunning(), c.running) << c.conf << c.ps;
    }
}

// Signals go to processes by their titles: its own PID namespace keeps them to the test's.
class SftpServicePidNs : public ::testing::Test {
protected:
    void TearDown() override { tarv::proc::SetToolTimeoutDefaultMsForTests(0); }
};

TEST_F(SftpServicePidNs, ReloadHangsUpSftpConnectionsOnAPortOfTheirOwn)
{
    Conf("runsftp=\"yes\"\nsftpPort=\"2222\"\n");
    tarvtest::NamedProcess session("sftpd: bob@internal-sftp", {SIGHUP});
    // Shares the "sftpd" prefix and the "internal-sftp" text with a real session but lacks the
    // colon after the name, so a loose title match would hit it.
    tarvtest::NamedProcess other("sftpd-foo internal-sftp", {SIGHUP});
    EXPECT_EQ(TARVFTPUtilSFTPService(TARV_SFTP_RELOAD), 0);
    EXPECT_EQ(session.Signals(SIGHUP), 1);
    EXPECT_EQ(other.Signals(SIGHUP, 300), 0);
}

TEST_F(SftpServicePidNs, ReloadOnPort22GoesThroughTheSshdTool)
{
    Conf("runsftp=\"yes\"\n");
    tarvtest::NamedProcess session("sftpd: bob@internal-sftp", {SIGHUP});
    auto tool = tarvtest::InstallStandIn("/usr/tarv/bin/tarvsshdutils");
    EXPECT_EQ(TARVFTPUtilSFTPService(TARV_SFTP_RELOAD), 0);
    EXPECT_EQ(tool.CommandLines(), std::vector<std::string>{"--hup sftpd"});
    EXPECT_EQ(session.Signals(SIGHUP, 300), 0);

    tool.Answer("", 255);  // an exit status is no failure to run it
    EXPECT_EQ(TARVFTPUtilSFTPService(TARV_SFTP_RELOAD), 0);
    // A tool that cannot be started is a failure, unlike one that runs and exits with 255. The log
    // is cleared so that the message must come from this call.
    tarvtest::RemoveAll("/usr/tarv/bin/tarvsshdutils");
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVFTPUtilSFTPService(TARV_SFTP_RELOAD), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed hup SFTP."));
}

TEST_F(SftpServicePidNs, StartStopRestartRunTheScript)
{
    Conf("");
    auto script = tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S99sftpd.sh", "", 1);
    EXPECT_EQ(TARVFTPUtilSFTPService(TARV_SFTP_START), 0);
    EXPECT_EQ(TARVFTPUtilSFTPService(TARV_SFTP_STOP), 0);
    EXPECT_EQ(TARVFTPUtilSFTPService(TARV_SFTP_RESTART), 0);
    EXPECT_EQ(script.CommandLines(), (std::vector<std::string>{"start", "stop", "restart"}));

    tarvtest::SyslogClear();
    // 4 is outside the known actions and is refused before the script is touched, so the count of
    // calls stays at 3.
    EXPECT_EQ(TARVFTPUtilSFTPService(4), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Unknown action: 4"));
    EXPECT_EQ(script.Calls().size(), 3u);

    tarvtest::RemoveAll("/usr/tarv/etc/rc.d/S99sftpd.sh");
    EXPECT_EQ(TARVFTPUtilSFTPService(TARV_SFTP_START), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed restart SFTP."));
}

}  // namespace
