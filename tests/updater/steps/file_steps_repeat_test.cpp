// A configuration upgrade may run again after an interruption: each backup-setting and file
// and path step, run a second time over what its first run left, leaves the tree as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_steps_fixture.h"
#include "tarv_test.h"
#include "updater/config_steps.h"

namespace {

using tarvtest::MakeDirs;
using tarvtest::WriteFile;

// One step with the state it starts from and the paths that are compared. The roots may name paths
// the fixture does not create, such as /usr/tarv/etc/ssl: the snapshot notes a missing path as
// absent, so one that appears or vanishes during the second run is a difference too.
struct Row {
    const char *step;
    // The result of the second run is compared with that of the first, not with 0.
    int (*run)(void);
    void (*fixture)();
    std::vector<std::string> roots;
};

// The rows run in this order with no clean-up between them, so a fixture has to write whatever its
// step must find. The lambdas capture nothing, which is what lets them convert to the plain
// function pointer in Row.
const Row kRows[] = {
    {"UpdateUnlinkManUtil", UpdateUnlinkManUtil, [] { WriteFile("/usr/tarv/etc/manutil.conf", "x"); },
     {"/usr/tarv/etc/manutil.conf"}},
    {"UpdateUnlinkOldPHPConf", UpdateUnlinkOldPHPConf, [] { WriteFile("/usr/tarv/etc/php.ini", "x"); },
     {"/usr/tarv/etc/php.ini"}},
    {"MigrateTruncateDpkgStatus", MigrateTruncateDpkgStatus, [] { WriteFile("/var/lib/dpkg/status", "P: x\n"); },
     {"/var/lib/dpkg/status"}},  // the host's package lists stand beside it
    {"UpdateServerCaCertPath", UpdateServerCaCertPath,
     [] { WriteFile("/usr/tarv/apache/conf/server-ca.crt", "CERT"); },
     {"/usr/tarv/apache/conf", "/usr/tarv/etc/ssl"}},
    {"UpdateBkpConf", UpdateBkpConf,
     [] {
         // The three files differ in form: bare values without indent, then quoted values behind a
         // tab, with an empty list, one name and several. Section t2 already has a bkp_folders
         // line beside its bkp_shares.
         WriteFile("/etc/tarvlocalbkp.conf", "[t1]\nbkp_shares=a,b\nname=x\n[t2]\nbkp_folders=/c\nbkp_shares=c\n");
         WriteFile("/etc/tarvnetbkp.conf", "[n]\n\tbkp_shares=\"\"\n\thost=\"h\"\n");
         WriteFile("/etc/tarvnetbkps3.conf", "[s]\n\tbkp_shares=\"e,f,g\"\n\tbucket=\"b\"\n\tkey=\"k\"\n");
     },
     {"/etc/tarvlocalbkp.conf", "/etc/tarvnetbkp.conf", "/etc/tarvnetbkps3.conf"}},
    {"UpdateApacheAltPortConf", UpdateApacheAltPortConf,
     [] {
         // The second line only begins like the first. The link is relative, and the snapshot
         // records its target as text, so a link that is rewritten differently shows even if it
         // still resolves.
         WriteFile("/usr/tarv/etc/sites-available/a.alt_port.conf", "RewriteEngine on\nRewriteEngine on x\n");
         MakeDirs("/usr/tarv/etc/sites-enabled");
         symlink("../sites-available/a.alt_port.conf", "/usr/tarv/etc/sites-enabled/a.alt_port.conf");
     },
     {"/usr/tarv/etc/sites-available", "/usr/tarv/etc/sites-enabled"}},
    {"UpdateRemovePackageRcScripts", UpdateRemovePackageRcScripts,
     [] {
         // foo has a folder below /var/packages and bar has none, so the step meets a script of
         // either kind.
         WriteFile("/usr/local/etc/rc.d/foo.sh", "");
         WriteFile("/usr/local/etc/rc.d/bar.sh", "");
         MakeDirs("/var/packages/foo");
     },
     {"/usr/local/etc/rc.d", "/var/packages"}},
    {"UpdateBackupMailConf", UpdateBackupMailConf,
     [] {
         for (const char *f : {"aliases", "main.cf", "master.cf"})
             WriteFile(std::string("/usr/tarv/postdeck/etc/") + f, f);
     },
     {"/usr/tarv/etc/packages", "/usr/tarv/postdeck"}},
    {"UpdateTftpServiceConf", UpdateTftpServiceConf,
     [] {
         WriteFile("/etc/tarvinfo.conf", "");
         WriteFile("/etc.defaults/tarvinfo.conf", "");
     },
     {"/usr/tarv/etc/services.d"}},
    {"UpdateFolderBaseMeta", UpdateFolderBaseMeta,
     [] {
         // The shares come first: their configuration and folders must be in place before the step
         // can relate the archived source paths to a share.
         filesteps::Shares();
         MakeDirs("/volume1/backup/set1/@app");
         MakeDirs("/volume1/backup/set1/docs/projects");
         WriteFile("/volume1/backup/set1/tarvbkpinfo.db", "");
         filesteps::ArchiveDb("/volume1/backup/set1/@app/_Tarv_NetShareArchive.db",
                              {"/volume1/docs/projects", "/volume1/docs"});
     },
     {"/volume1"}},
    {"UpdateIpsecPath", UpdateIpsecPath,
     [] {
         WriteFile("/usr/local/sbin/ipsec", "p");
         WriteFile("/usr/local/lib/ipsec/l.so", "l");
         WriteFile("/usr/local/libexec/ipsec/x", "x");
     },
     {"/usr/sbin/ipsec", "/usr/local/sbin", "/usr/local/lib", "/usr/local/libexec", "/usr/tarv/ipsec"}},
    {"UpdateOpenVpnClientPlugin", UpdateOpenVpnClientPlugin,
     [] {
         WriteFile("/usr/tarv/etc/tarvvpnclient/openvpn/ovpn_1.conf", "conf_name=one\n");
         WriteFile("/usr/tarv/etc/tarvvpnclient/openvpn/client_o1", "plugin old\n");
     },
     {"/usr/tarv/etc/tarvvpnclient"}},
    {"UpdateLunBkpDestType", UpdateLunBkpDestType,
     [] {
         // Both usb/x and backup/y have dest_type 0, but their shares lie on the USB and the
         // internal volume. Section a has another type and no path.
         filesteps::Shares();
         WriteFile("/usr/tarv/etc/lunbkp/lunbkptask.conf",
                   "[a]\ndest_type=1\n[b]\ndest_type=0\nfull_path=usb/x\n[c]\ndest_type=0\nfull_path=backup/y\n");
     },
     {"/usr/tarv/etc/lunbkp"}},
    {"UpdateProfileReset", UpdateProfileReset,
     [] {
         WriteFile("/etc/ld.so.preload", "x");
         WriteFile("/etc.defaults/profile", "factory\n");
         WriteFile("/var/services/homes/admin/.profile", "own\n");
     },
     {"/etc/ld.so.preload", "/etc/profile", "/var/services/homes/admin"}},
};

// This checks repetition alone; what a step should produce in its first run is not asserted here.
TEST(FileStepsRepeat, ASecondRunChangesNothing)
{
    for (const Row &r : kRows) {
        r.fixture();
        const int first = r.run();
        // Taken between the runs, so the first run's changes are the baseline. The snapshot holds
        // no times: a file rewritten with equal content, mode and owner passes.
        const std::string once = filesteps::Snapshot(r.roots);
        EXPECT_EQ(r.run(), first) << r.step;
        EXPECT_EQ(filesteps::Snapshot(r.roots), once) << r.step;
    }
}

}  // namespace
