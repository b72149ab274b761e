// The file and path steps over fixture trees, with the real rm, mv, cp, mkdir and sed, and
// the real service definition writer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_steps_fixture.h"
#include "tarv/file.h"
#include "tarv_test.h"
#include "updater/config_steps.h"

namespace {

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::RemoveAll;
using tarvtest::SyslogClear;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

// Runs the steps that move, remove or rewrite files at their real paths, and compares the results
// with exact file texts, modes and logged messages. A test first clears or builds the tree its
// step works on, since nothing else resets it, then calls the step and checks what is left. Many
// go on to a second call, to show that finished work is not done twice, or to a blocked or missing
// path, to show which failures change the return code and which are just logged.
mode_t Mode(const std::string &path)
{
    struct stat st {};
    // lstat reports a link as a link instead of its target, which the check of the enabled site
    // relies on. A missing path gives 0, which matches no file type.
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// ---- the two removals and the package database

TEST(ObsoleteFiles, RemovalsAndTheirResults)
{
    SyslogClear();
    RemoveAll("/usr/tarv/etc/manutil.conf");
    // The file is already gone, which counts as success, and the result is logged even then.
    EXPECT_EQ(UpdateUnlinkManUtil(), 0);
    EXPECT_TRUE(SyslogContains("UpdateUnlinkManUtil, err: 0"));

    WriteFile("/usr/tarv/etc/manutil.conf", "x");
    EXPECT_EQ(UpdateUnlinkManUtil(), 0);
    EXPECT_FALSE(Exists("/usr/tarv/etc/manutil.conf"));

    WriteFile("/usr/tarv/etc/php.ini", "x");
    EXPECT_EQ(UpdateUnlinkOldPHPConf(), 0);
    EXPECT_FALSE(Exists("/usr/tarv/etc/php.ini"));
    // A folder at the file's name cannot be removed as a file, so this step must fail, log the
    // failure and leave the folder there.
    MakeDirs("/usr/tarv/etc/php.ini");
    SyslogClear();
    EXPECT_EQ(UpdateUnlinkOldPHPConf(), -1);
    EXPECT_TRUE(SyslogContains("Failed to remove /usr/tarv/etc/php.ini"));
    EXPECT_TRUE(SyslogContains("UpdateUnlinkOldPHPConf, err: -1"));
    EXPECT_TRUE(Exists("/usr/tarv/etc/php.ini"));
}

TEST(ObsoleteFiles, ThePackageStatusIsEmptied)
{
    MakeDirs("/var/lib/dpkg");
    RemoveAll("/var/lib/dpkg/status");
    // Truncating also creates the file when it is missing, so the step succeeds with an empty
    // status.
    EXPECT_EQ(MigrateTruncateDpkgStatus(), 0);
    EXPECT_EQ(ReadFile("/var/lib/dpkg/status"), "");
    WriteFile("/var/lib/dpkg/status", "Package: old\n");
    EXPECT_EQ(MigrateTruncateDpkgStatus(), 0);
    EXPECT_EQ(ReadFile("/var/lib/dpkg/status"), "");
    // With the folder gone the file can be neither opened nor created, which is the case that
    // gives -1.
    RemoveAll("/var/lib/dpkg");
    SyslogClear();
    EXPECT_EQ(MigrateTruncateDpkgStatus(), -1);
    EXPECT_TRUE(SyslogContains("Failed to truncate the file [/var/lib/dpkg/status]"));
}

// ---- UpdateServerCaCertPath

TEST(ServerCaCert, TheCertificateMoves)
{
    const char kOld[] = "/usr/tarv/apache/conf/server-ca.crt";
    const char kNew[] = "/usr/tarv/etc/ssl/ssl.intercrt/server-ca.crt";
    // The target's parent folder is removed as well, so the step has to make the whole path
    // itself.
    RemoveAll("/usr/tarv/etc/ssl");
    RemoveAll(kOld);
    // Without an old certificate there is nothing to move: the result is 0 and no new file
    // appears.
    EXPECT_EQ(UpdateServerCaCertPath(), 0);
    EXPECT_FALSE(Exists(kNew));

    WriteFile(kOld, "CERT");
    EXPECT_EQ(UpdateServerCaCertPath(), 0);
    EXPECT_EQ(ReadFile(kNew), "CERT");
    EXPECT_FALSE(Exists(kOld));

    // A folder in the way of the copy fails the step and keeps the old certificate.
    RemoveAll("/usr/tarv/etc/ssl");
    // An empty plain file takes the name of the ssl folder, so mkdir -p cannot create anything
    // below it.
    WriteFile("/usr/tarv/etc/ssl", "");
    WriteFile(kOld, "CERT");
    SyslogClear();
    EXPECT_EQ(UpdateServerCaCertPath(), -1);
    EXPECT_TRUE(SyslogContains("/bin/mkdir -p /usr/tarv/etc/ssl/ssl.intercrt failed."));
    // The old certificate may go once its copy exists. Removing it earlier would lose it here,
    // where the copy could not be made.
    EXPECT_EQ(ReadFile(kOld), "CERT");
}

// ---- UpdateApacheAltPortConf

const std::string kAvailable = "/usr/tarv/etc/sites-available";
const std::string kEnabled = "/usr/tarv/etc/sites-enabled";
// Holds the directive twice, the second time with text after it. The words are replaced, not the
// line, so " [L]" ends up behind the inserted "RewriteOptions Inherit".
const std::string kSite =
    "<VirtualHost *:8080>\n"
    "RewriteEngine on\n"
    "RewriteRule ^/x /y\n"
    "RewriteEngine on [L]\n"
    "</VirtualHost>\n";

class SiteFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveAll(kAvailable);
        RemoveAll(kEnabled);
        MakeDirs(kAvailable + "/sub");
        MakeDirs(kEnabled);
        // An unusual mode and owner, so that a rewrite which fell back to the defaults of the
        // process can be noticed.
        WriteFile(kAvailable + "/a.alt_port.conf", kSite, 0640, 1000, 1001);
        // Lies in a subfolder, has no .conf ending and no final newline; it must still be changed
        // and gain no newline at its end.
        WriteFile(kAvailable + "/sub/c.alt_port", "RewriteEngine on");
        // The same text under a name without alt_port, which must stay as it is.
        WriteFile(kAvailable + "/b.conf", kSite);
        // The link makes one file reachable from both folders, so a step that handled it once per
        // folder would insert the line twice.
        ASSERT_EQ(symlink("../sites-available/a.alt_port.conf", (kEnabled + "/a.alt_port.conf").c_str()), 0);
        SyslogClear();
    }
};

TEST_F(SiteFiles, EachRewriteEngineInheritsOnce)
{
    // What the old release's sed line makes of the first run.
    WriteFile("/tmp/site", kSite);
    const std::string sed =
        tarvtest::Run({"/bin/sed", "s/RewriteEngine on/RewriteEngine on\\nRewriteOptions Inherit/g", "/tmp/site"})
            .out;
    // Shows that sed ran and found the text, so that the later comparison with its output means
    // something.
    ASSERT_NE(sed, kSite);

    EXPECT_EQ(UpdateApacheAltPortConf(), 0);
    EXPECT_EQ(ReadFile(kAvailable + "/a.alt_port.conf"),
              "<VirtualHost *:8080>\n"
              "RewriteEngine on\n"
              "RewriteOptions Inherit\n"
              "RewriteRule ^/x /y\n"
              "RewriteEngine on\n"
              "RewriteOptions Inherit [L]\n"
              "</VirtualHost>\n");
    EXPECT_EQ(ReadFile(kAvailable + "/a.alt_port.conf"), sed);
    EXPECT_EQ(ReadFile(kAvailable + "/sub/c.alt_port"), "RewriteEngine on\nRewriteOptions Inherit");
    EXPECT_EQ(ReadFile(kAvailable + "/b.conf"), kSite);
    // Rewriting by replacing the name in sites-enabled would have left a plain file where the link
    // was.
    EXPECT_TRUE(S_ISLNK(Mode(kEnabled + "/a.alt_port.conf")));
    EXPECT_EQ(Mode(kAvailable + "/a.alt_port.conf") & 07777, 0640u);

    // "RewriteEngine on" is still in the files after the first run, so a plain replacement would
    // add a second "RewriteOptions Inherit" on the next run. Both trees must stay the same
    // instead.
    const std::string tree = filesteps::Snapshot({kAvailable, kEnabled});
    EXPECT_EQ(UpdateApacheAltPortConf(), 0);
    EXPECT_EQ(filesteps::Snapshot({kAvailable, kEnabled}), tree);
    EXPECT_FALSE(SyslogContains("Fail to UpdateApacheAltPortConf"));
}

TEST_F(SiteFiles, WithoutTheFoldersThereIsNothingToDo)
{
    RemoveAll(kAvailable);
    RemoveAll(kEnabled);
    EXPECT_EQ(UpdateApacheAltPortConf(), 0);
    EXPECT_FALSE(Exists(kAvailable));
    EXPECT_FALSE(Exists(kEnabled));
}

// ---- UpdateTftpServiceConf

const char kTftpFile[] = "/usr/tarv/etc/services.d/tarv_tftpsys.sc";

TEST(TftpService, TheDefinitionIsRegistered)
{
    RemoveAll("/usr/tarv/etc/services.d");
    WriteFile("/etc/tarvinfo.conf", "");
    WriteFile("/etc.defaults/tarvinfo.conf", "");
    // With the mask at 0 the folder's mode is the step's own doing. Under a mask of 022 a folder
    // made with 0777 would pass as 0755 too.
    const mode_t old = umask(0);
    EXPECT_EQ(UpdateTftpServiceConf(), 0);
    // The mask belongs to the whole process, so it is put back for the tests that follow.
    umask(old);
    EXPECT_EQ(Mode("/usr/tarv/etc/services.d") & 07777, 0755u);
    const std::string expected =
        "\n[TFTP]\n"
        "title=\"TFTP\"\n"
        "dst.ports=\"69/udp\"\n"
        "desc_key=\"firewall:firewall_service_desc_tftp\"\n"
        "port_forward=\"yes\"\n"
        "title_key=\"firewall:firewall_service_opt_tftp\"\n"
        "desc=\"TFTP\"\n";
    EXPECT_EQ(ReadFile(kTftpFile), expected);
    // Registering again must replace the section, not append another one, so the same text is
    // expected.
    EXPECT_EQ(UpdateTftpServiceConf(), 0);
    EXPECT_EQ(ReadFile(kTftpFile), expected);

    // Another service claims the port: the step fails and says so.
    WriteFile("/usr/tarv/etc/services.d/other.sc", "[boot]\ntitle=B\ndesc=B\ndst.ports=69/udp\n");
    SyslogClear();
    EXPECT_EQ(UpdateTftpServiceConf(), -1);
    EXPECT_TRUE(SyslogContains("set section fail! (tarv_tftpsys.sc,"));
}

// ---- UpdateRemovePackageRcScripts

TEST(PackageScripts, ScriptsOfInstalledPackagesGo)
{
    RemoveAll("/usr/local/etc/rc.d");
    RemoveAll("/var/packages");
    MakeDirs("/usr/local/etc/rc.d");
    // Without /var/packages there is no list of installed packages to compare with, and the step
    // fails.
    EXPECT_EQ(UpdateRemovePackageRcScripts(), -1);

    MakeDirs("/var/packages/foo");
    WriteFile("/var/packages/bar", "");  // any kind of name counts
    // A script goes when its name without ".sh" is also a name in /var/packages. So foo.sh and
    // bar.sh go, baz.sh has no package, and plain foo has no such ending.
    WriteFile("/usr/local/etc/rc.d/foo.sh", "");
    WriteFile("/usr/local/etc/rc.d/bar.sh", "");
    WriteFile("/usr/local/etc/rc.d/baz.sh", "");
    WriteFile("/usr/local/etc/rc.d/foo", "");
    EXPECT_EQ(UpdateRemovePackageRcScripts(), 0);
    EXPECT_FALSE(Exists("/usr/local/etc/rc.d/foo.sh"));
    EXPECT_FALSE(Exists("/usr/local/etc/rc.d/bar.sh"));
    EXPECT_TRUE(Exists("/usr/local/etc/rc.d/baz.sh"));
    EXPECT_TRUE(Exists("/usr/local/etc/rc.d/foo"));
    EXPECT_TRUE(Exists("/var/packages/foo"));
}

// ---- UpdateIpsecPath

TEST(IpsecPath, TheProgramAndLibrariesMove)
{
    for (const char *p : {"/usr/sbin/ipsec", "/usr/local/sbin/ipsec", "/usr/tarv/ipsec", "/usr/local/lib/ipsec",
                          "/usr/local/libexec/ipsec"})
        RemoveAll(p);
    // The flags put newer files in place first. Where one is there, it must win and the old file
    // must still disappear.
    struct Case {
        const char *what;
        bool newProgram;  // "/usr/sbin/ipsec" there before
        bool newLibexec;  // "/usr/tarv/ipsec/libexec" there before
    } cases[] = {
        {"both places taken", true, true},
        {"only the old places", false, false},
    };
    for (const Case &c : cases) {
        // Both targets are cleared for each case, or the files moved in the first would count as
        // newer ones in the second.
        RemoveAll("/usr/sbin/ipsec");
        RemoveAll("/usr/tarv/ipsec");
        WriteFile("/usr/local/sbin/ipsec", "old program");
        WriteFile("/usr/local/lib/ipsec/libold.so", "lib");
        WriteFile("/usr/local/libexec/ipsec/pluto", "pluto");
        if (c.newProgram)
            WriteFile("/usr/sbin/ipsec", "new program");
        if (c.newLibexec)
            WriteFile("/usr/tarv/ipsec/libexec/pluto", "new pluto");
        EXPECT_EQ(UpdateIpsecPath(), 0) << c.what;
        EXPECT_FALSE(Exists("/usr/local/sbin/ipsec")) << c.what;
        EXPECT_EQ(ReadFile("/usr/sbin/ipsec"), c.newProgram ? "new program" : "old program") << c.what;
        EXPECT_FALSE(Exists("/usr/local/lib/ipsec")) << c.what;
        // This target is free in both cases, so the library always moves; even where the ipsec
        // folder already exists, it holds just libexec.
        EXPECT_EQ(ReadFile("/usr/tarv/ipsec/lib/libold.so"), "lib") << c.what;
        EXPECT_FALSE(Exists("/usr/local/libexec/ipsec")) << c.what;
        EXPECT_EQ(ReadFile("/usr/tarv/ipsec/libexec/pluto"), c.newLibexec ? "new pluto" : "pluto") << c.what;
    }
}

// ---- UpdateOpenVpnClientPlugin

const std::string kVpn = "/usr/tarv/etc/tarvvpnclient/openvpn";
// This is the form for the client_ files, with a space after plugin. The ovpn_ file gets the same
// two paths as a setting, "plugin=".
const char kPluginLine[] =
    "plugin /lib/openvpn/openvpn-down-root.so /usr/tarv/etc.defaults/tarvvpnclient/scripts/ip-down";

TEST(OpenVpnClient, ThePluginPointsAtTheSystemScript)
{
    RemoveAll(kVpn);
    SyslogClear();
    // A missing folder is logged but is no failure.
    EXPECT_EQ(UpdateOpenVpnClientPlugin(), 0);
    EXPECT_TRUE(SyslogContains("Fail to open folder (/usr/tarv/etc/tarvvpnclient/openvpn)"));

    MakeDirs(kVpn);
    WriteFile(kVpn + "/ovpn_1.conf", "conf_name=one\n");
    // Its plugin line names old paths and must be replaced where it stands. client_o2 has no such
    // line and must not gain one.
    WriteFile(kVpn + "/client_o1", "client\nplugin /old/down-root.so /old/script\nverb 3\n");
    WriteFile(kVpn + "/client_o2", "client\nverb 3\n");
    WriteFile(kVpn + "/notes.txt", "plugin notes\n");
    // Its path is 137 bytes: cut to 100 it would name a new file.
    const std::string longName = "ovpn_" + std::string(110, 'x') + ".conf";
    WriteFile(kVpn + "/" + longName, "conf_name=long\n");
    // A folder whose name fits the pattern of a setting file; it has to survive without failing
    // the step.
    MakeDirs(kVpn + "/ovpn_dir.conf");
    SyslogClear();
    EXPECT_EQ(UpdateOpenVpnClientPlugin(), 0);
    EXPECT_EQ(ReadFile(kVpn + "/ovpn_1.conf"),
              "conf_name=one\nplugin=/lib/openvpn/openvpn-down-root.so "
              "/usr/tarv/etc.defaults/tarvvpnclient/scripts/ip-down\n");
    EXPECT_EQ(ReadFile(kVpn + "/client_o1"), std::string("client\n") + kPluginLine + "\nverb 3\n");
    EXPECT_EQ(ReadFile(kVpn + "/client_o2"), "client\nverb 3\n");
    EXPECT_EQ(ReadFile(kVpn + "/notes.txt"), "plugin notes\n");
    EXPECT_EQ(ReadFile(kVpn + "/" + longName), "conf_name=long\n");
    EXPECT_TRUE(SyslogContains(longName));
    // The full listing would reveal a file created under a shortened name, or a temporary one left
    // behind.
    EXPECT_EQ(tarvtest::Run({"/bin/ls", "-A", kVpn}).out,
              "client_o1\nclient_o2\nnotes.txt\novpn_1.conf\novpn_dir.conf\n" + longName + "\n");
}

// ---- UpdateProfileReset

TEST(ProfileReset, TheFactoryProfileComesBack)
{
    // Sets up the three things the step handles: a preload file and a personal profile to be
    // removed, and a changed system profile to be overwritten with the factory text.
    WriteFile("/etc/ld.so.preload", "/lib/x.so\n");
    WriteFile("/etc.defaults/profile", "factory\n");
    WriteFile("/etc/profile", "changed\n");
    WriteFile("/var/services/homes/admin/.profile", "own\n");
    EXPECT_EQ(UpdateProfileReset(), 0);
    EXPECT_FALSE(Exists("/etc/ld.so.preload"));
    EXPECT_EQ(ReadFile("/etc/profile"), "factory\n");
    EXPECT_FALSE(Exists("/var/services/homes/admin/.profile"));

    // Nothing left to remove is no failure; a missing factory profile is logged.
    RemoveAll("/etc.defaults/profile");
    SyslogClear();
    EXPECT_EQ(UpdateProfileReset(), 0);
    // The text is still that of the first run: a copy that fails for want of its source must leave
    // the present profile whole.
    EXPECT_EQ(ReadFile("/etc/profile"), "factory\n");
    EXPECT_TRUE(SyslogContains("Fail to cp [/etc.defaults/profile] to [/etc/profile]"));
    EXPECT_FALSE(SyslogContains("Fail to remove"));
}

}  // namespace
