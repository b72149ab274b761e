// The library as another program of the appliance links it: installed into a staging
// prefix and linked outside the project's targets, which keep their registering files
// through link options of their own (tests/install/build_callers.cmake builds the
// programs). Every hook table is filled at start-up whatever the program calls, and a
// caller built through pkg-config or the CMake package works on a small appliance.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "../lib/accounts/share/share_fixture.h"
#include "../lib/storage/disk/disk_fixture.h"
#include "../lib/storage/fs/fs_fixture.h"
#include "../lib/storage/usb/usb_fixture.h"
#include "tarv/copy.h"
#include "tarv/lock.h"
#include "tarv_test.h"

namespace {

const std::string kInstalled = TARV_INSTALLED_DIR;

int Count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

TEST(InstalledLibrary, EachLinkScriptFillsEveryHookTableOfItsLevels)
{
    const struct {
        const char *program;
        int tables;  // filled by the levels up to the script's
    } rows[] = {
        {"hooks_storage", 1}, {"hooks_accounts", 6}, {"hooks_services", 10}, {"hooks_tarv", 10},
        {"hooks_levels", 10},  // every level's script, lowest first
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.program);
        const tarvtest::RunResult r = tarvtest::Run({kInstalled + "/" + row.program});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Count(r.out, " registered\n"), row.tables) << r.out;
        EXPECT_EQ(Count(r.out, " missing\n"), 0) << r.out;
    }
    EXPECT_FALSE(tarvtest::SyslogContains("hook registered"));
}

// A new registering file or hook table that the anchor list or hooks_registered.cpp leaves
// out would pass the test above unseen: every registering file's anchor is in the whole
// library's script, and every table declared in an internal folder is checked.
TEST(InstalledLibrary, EveryRegisteringFileAndEveryTableIsCovered)
{
    namespace fs = std::filesystem;
    const std::string script = tarvtest::ReadFile(std::string(TARV_INSTALLED_LIBDIR) + "/libtarv.a");
    const std::regex anchor(R"(extern "C" const char (TarvHooks\w+) = 0;)");
    int files = 0, tables = 0;
    for (const auto &entry : fs::recursive_directory_iterator(std::string(TARV_SOURCE_DIR) + "/lib")) {
        const std::string path = entry.path().string();
        if (path.ends_with("_hook_registration.cpp")) {
            SCOPED_TRACE(path);
            ++files;
            std::smatch m;
            const std::string text = tarvtest::ReadFile(path);
            ASSERT_TRUE(std::regex_search(text, m, anchor));
            EXPECT_TRUE(std::regex_search(script, std::regex("EXTERN\\([^)]*\\b" + m[1].str() + "\\b"))) << script;
        }
        tables += path.find("/internal/") != std::string::npos && path.ends_with("_hooks.h") ? 1 : 0;
    }
    EXPECT_GT(files, 0);
    const tarvtest::RunResult r = tarvtest::Run({kInstalled + "/hooks_tarv"});
    EXPECT_EQ(Count(r.out, " registered\n"), tables) << r.out;
}

// What the scripts keep: the bare archives, linked as the issue's new user did, fill none.
TEST(InstalledLibrary, TheBareArchivesLeaveTheTablesEmpty)
{
    const tarvtest::RunResult r = tarvtest::Run({kInstalled + "/hooks_raw"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "space::LayerHooks missing\n");
}

// Accounts and groups, smb.conf with one share, the eSATA disk sdv whole at
// "/volumeSATA1/satashare" with its share, the stand-ins a new share calls.
class InstalledCaller : public ::testing::Test {
protected:
    void SetUp() override
    {
        shares::Write("[global]\n\tworkgroup=WG\n"
                      "[data]\n\tpath=/volume1/data\n"
                      "[satashare]\n\tpath=/volumeSATA1/satashare\n",
                      usbtest::kDefaults);
        disktest::SysBlock({"sdv"});
        tarvtest::WriteFile("/tmp/esataguidtab", "sdv=GV\n");
        tarvtest::WriteFile("/usr/tarv/etc/esatano_guid.map", "1=GV\n");
        disk_ = std::make_unique<usbtest::Disk>("sdv", 24 * usbtest::kMiB);
        disk_->Format(0, "ext4");
        mount_ = std::make_unique<fstest::Mount>("/dev/sdv", "/volumeSATA1/satashare", "ext4");
    }
    void TearDown() override
    {
        mount_.reset();
        TLIBCFileLockCloseAll();
    }

    // The caller's lines, and no missing hook in the syslog of its run. The eSATA disk's share
    // is the first of the shares on its mount by name: the new one.
    static void ExpectWorks(const std::string &program)
    {
        const tarvtest::RunResult r = tarvtest::Run({program});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, "share: data /volume1/data\n"
                         "shares: data docs satashare\n"
                         "user: u1 1026 100 /var/services/homes/u1\n"
                         "group: staff:x:1000:u1\n"
                         "volume: /volumeSATA1/satashare share satashare at /volumeSATA1/satashare\n"
                         "esata: /volumeSATA1/satashare share docs\n"
                         "service id of homes: 10\n"
                         "homes is a service share: yes\n");
        EXPECT_TRUE(tarvtest::Exists("/volumeSATA1/satashare/docs"));
        EXPECT_TRUE(shares::Has(shares::Section("docs"), "\tpath=/volumeSATA1/satashare/docs\n"))
            << shares::Section("docs");
        EXPECT_FALSE(tarvtest::SyslogContains("hook registered"));
    }

    std::unique_ptr<usbtest::Disk> disk_;
    std::unique_ptr<fstest::Mount> mount_;
    tarvtest::StandIn acl_ = tarvtest::InstallStandIn(TARV_COPY_ACL_TOOL);
    tarvtest::StandIn killall_ = tarvtest::InstallStandIn("/usr/bin/killall");
};

TEST_F(InstalledCaller, ThroughPkgConfig) { ExpectWorks(kInstalled + "/caller_pkgconfig"); }

TEST_F(InstalledCaller, ThroughTheCMakePackage) { ExpectWorks(kInstalled + "/cmake_caller/caller_cmake"); }

}  // namespace
