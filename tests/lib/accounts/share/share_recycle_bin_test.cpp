// The recycle-bin switches and the change of a share they are stored through, against the
// real share cache, smb.conf writer, hook scripts and an appliance whose "/volume1" is a
// real ext4 volume and whose "/volume2" is known but not mounted.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../storage/fs/fs_fixture.h"
#include "../../storage/space/space_fixture.h"
#include "share_fixture.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/share.h"
#include "tarv_test.h"

using tarvtest::ReadFile;
using tarvtest::WriteFile;
using shares::Has;
using shares::InfoValue;
using shares::Section;

namespace {

constexpr char kInfo[] = "/etc/tarvinfo.conf";
// The hook script below spells this path out again, so the two have to change together.
constexpr char kHookCalls[] = "/tmp/hook.calls";

// A stands before B and both have the recycle bin off. The tests rely on that order: A is already
// switched when B fails. The parameter lets B lie on the volume that is not mounted.
std::string Conf(const std::string &bPath = "/volume1/B")
{
    return "[global]\n\tworkgroup=WG\n"
           "[A]\n\tpath=/volume1/A\n\tenable recycle bin=no\n"
           "[B]\n\tpath=" + bPath + "\n\tenable recycle bin=no\n";
}

class ShareRecycleBin : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        Base();
        spacetest::AddArray("md11", 1, {"sda3", "sdb3"});
        spacetest::AddArray("md12", 1, {"sdc3", "sdd3"});
        spacetest::WriteMap(spacetest::RaidVolume(11, 1) + spacetest::RaidVolume(12, 2));
        // The volume has to be there before the folders A and B are made, as a mount on /volume1
        // would hide folders made earlier. /volume2 stays a plain directory.
        volume1_ = std::make_unique<fstest::Volume>("ext4", "/volume1");
        tarvtest::MakeDirs("/volume2");
        tarvtest::MakeDirs("/volume1/A");
        tarvtest::MakeDirs("/volume1/B");
        Shares(Conf());
        WriteFile(kInfo, "cifs_recycle_bin_enabled=\"yes\"\ndefshare=\"public\"\n");
        tarvtest::MakeDirs("/usr/libexec/share_set");
        // The script answers the version question without logging it, so the call file holds only
        // the calls around a change. A line reads "--pre A>A /volume1/A normal 0": the phase, old
        // and new name, path, status and result.
        WriteFile("/usr/libexec/share_set/note",
                  "#!/bin/sh\n"
                  "if [ \"$1\" = --sdk-mod-ver ]; then echo 2.0; exit 0; fi\n"
                  "echo \"$1 $ORIGIN_SHARE_NAME>$SHARE_NAME $SHARE_PATH $SHARE_STATUS $RESULT\" >> /tmp/hook.calls\n",
                  0755);
    }
    void TearDown() override
    {
        // The volume was put on top of what the base class set up, so it goes first.
        volume1_.reset();
        SpaceAppliance::TearDown();
    }
    static void Shares(const std::string &conf)
    {
        shares::Write(conf, std::string(disktest::kDefaults) + "supportphoto=\"yes\"\n");
    }
    // No file means no hook ran, which gives an empty list. A last line without a newline is still
    // taken: substr cuts the length to what is left, and the position moves to the end.
    static std::vector<std::string> Hooks()
    {
        std::vector<std::string> lines;
        const std::string text = access(kHookCalls, F_OK) == 0 ? ReadFile(kHookCalls) : "";
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
    static uint32_t Status(const char *name)
    {
        shares::ShareOwner s;
        // A share that cannot be read gives all bits set, so a check that a bit is clear fails
        // instead of passing by accident.
        return TARVShareGet(name, &s.p) == 0 ? s.p->status : 0xFFFFFFFFu;
    }

    std::unique_ptr<fstest::Volume> volume1_;
};

TEST_F(ShareRecycleBin, OldGlobalSwitchTurnsEveryShareOnAndGoes)
{
    // Cleared first, so that an error code left by the setup is not taken for one of the upgrade.
    TLIBCErrSetCode(0);
    ASSERT_EQ(TARVShareRecycleBinConfUpgrade(), 0);
    for (const char *name : {"A", "B"}) {
        EXPECT_TRUE(Has(Section(name), "\tenable recycle bin=yes\n")) << name << ":\n" << Section(name);
        EXPECT_EQ(Status(name) & TARV_SHARE_STATUS_RECYCLE, TARV_SHARE_STATUS_RECYCLE) << name;
    }
    // Each share is finished, with both its calls, before the next one starts.
    EXPECT_EQ(Hooks(), (std::vector<std::string>{"--pre A>A /volume1/A normal 0", "--post A>A /volume1/A normal 0",
                                                 "--pre B>B /volume1/B normal 0", "--post B>B /volume1/B normal 0"}));
    // The homes have no section among these shares. Their switch is a key of its own in
    // tarvinfo.conf, and the upgrade turns it on as well.
    EXPECT_EQ(InfoValue("enable_homeshare_recyclebin"), "yes");
    EXPECT_EQ(InfoValue("cifs_recycle_bin_enabled"), "<absent>");
    EXPECT_EQ(InfoValue("defshare"), "public");
}

TEST_F(ShareRecycleBin, ShareThatCannotBeStoredStopsTheUpgradeAndKeepsTheSwitch)
{
    // The folder exists, so the refusal can only come from the volume not being mounted and not
    // from a missing path.
    tarvtest::MakeDirs("/volume2/B");
    Shares(Conf("/volume2/B"));
    WriteFile(kInfo, "cifs_recycle_bin_enabled=\"yes\"\ndefshare=\"public\"\n");
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVShareRecycleBinConfUpgrade(), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_VOLUME_ROOT);
    // The old switch is what makes the upgrade run, so it may go only after the last share is
    // stored.
    EXPECT_EQ(InfoValue("cifs_recycle_bin_enabled"), "yes");
    // The shares before it stay switched: the next run switches them again.
    EXPECT_TRUE(Has(Section("A"), "\tenable recycle bin=yes\n")) << Section("A");
    EXPECT_TRUE(Has(Section("B"), "\tenable recycle bin=no\n")) << Section("B");
    // The homes switch is on even though the run failed.
    EXPECT_EQ(InfoValue("enable_homeshare_recyclebin"), "yes");
    // The failed share never reached its hooks.
    EXPECT_EQ(Hooks(), (std::vector<std::string>{"--pre A>A /volume1/A normal 0", "--post A>A /volume1/A normal 0"}));
}

TEST_F(ShareRecycleBin, WithoutTheOldSwitchNoShareIsStored)
{
    const struct {
        const char *info;
    } cases[] = {
        {"cifs_recycle_bin_enabled=\"no\"\ndefshare=\"public\"\n"},
        {"cifs_recycle_bin_enabled=\"\"\ndefshare=\"public\"\n"},
        {"defshare=\"public\"\n"},
    };
    // Off, empty and absent end alike: the old key is gone, the other key stays, and neither
    // smb.conf nor the hooks are touched.
    for (const auto &c : cases) {
        WriteFile(kInfo, c.info);
        const std::string before = ReadFile(shares::kSmbConf);
        EXPECT_EQ(TARVShareRecycleBinConfUpgrade(), 0) << c.info;
        EXPECT_EQ(ReadFile(shares::kSmbConf), before) << c.info;
        EXPECT_EQ(ReadFile(kInfo), "defshare=\"public\"\n") << c.info;
        EXPECT_EQ(Hooks(), std::vector<std::string>{}) << c.info;
    }
}

TEST_F(ShareRecycleBin, RecycleSwitchAlwaysStoresAdminSwitchOnlyAChange)
{
    // The recycle bin already off: stored anyway, so the hooks hear of it.
    ASSERT_EQ(TARVShareRecycleStatusSet("A", 0), 0);
    // One stored change makes two calls, pre and post. The counts below follow from that: still 2
    // after a change that is skipped, 6 after two more that are stored, and still 6 when the same
    // value is set again.
    EXPECT_EQ(Hooks().size(), 2u);
    EXPECT_EQ(Status("A") & TARV_SHARE_STATUS_RECYCLE, 0u);

    // The administrators-only limit already off: nothing stored.
    const std::string before = ReadFile(shares::kSmbConf);
    ASSERT_EQ(TARVShareRecycleAdminOnlySet("A", 0), 0);
    EXPECT_EQ(Hooks().size(), 2u);
    EXPECT_EQ(ReadFile(shares::kSmbConf), before);

    // A change is stored, and only that bit changes.
    ASSERT_EQ(TARVShareRecycleStatusSet("A", 1), 0);
    ASSERT_EQ(TARVShareRecycleAdminOnlySet("A", 1), 0);
    EXPECT_EQ(Hooks().size(), 6u);
    EXPECT_TRUE(Has(Section("A"), "\trecycle bin admin only=yes\n")) << Section("A");
    // Both bits are looked at together, as setting the second switch must not clear the first.
    EXPECT_EQ(Status("A") & (TARV_SHARE_STATUS_RECYCLE | TARV_SHARE_STATUS_RECYCLE_ADMIN),
              TARV_SHARE_STATUS_RECYCLE | TARV_SHARE_STATUS_RECYCLE_ADMIN);
    ASSERT_EQ(TARVShareRecycleAdminOnlySet("A", 1), 0);
    EXPECT_EQ(Hooks().size(), 6u);
    // Any value but 1 lifts it.
    ASSERT_EQ(TARVShareRecycleAdminOnlySet("A", 7), 0);
    EXPECT_EQ(Status("A") & TARV_SHARE_STATUS_RECYCLE_ADMIN, 0u);
    // B was never named, so its bits have to be as they were.
    EXPECT_EQ(Status("B") & (TARV_SHARE_STATUS_RECYCLE | TARV_SHARE_STATUS_RECYCLE_ADMIN), 0u);
}

TEST_F(ShareRecycleBin, HomesInAnyCaseAreTheHomesKey)
{
    for (const char *name : {"home", "HOME", "Home"}) {
        ASSERT_EQ(TARVShareRecycleStatusSet(name, 1), 0) << name;
        EXPECT_EQ(InfoValue("enable_homeshare_recyclebin"), "yes") << name;
        // Here too any value other than 1 means off; 2 is written as "no".
        ASSERT_EQ(TARVShareRecycleStatusSet(name, 2), 0) << name;
        EXPECT_EQ(InfoValue("enable_homeshare_recyclebin"), "no") << name;
        // The homes have no administrators-only limit to set: the call succeeds but changes
        // nothing, as the empty hook list and A's clear bit show.
        EXPECT_EQ(TARVShareRecycleAdminOnlySet(name, 1), 0) << name;
    }
    EXPECT_EQ(Hooks(), std::vector<std::string>{});
    EXPECT_EQ(Status("A") & TARV_SHARE_STATUS_RECYCLE_ADMIN, 0u);
}

TEST_F(ShareRecycleBin, SettersRefuseWhatTheyCannotStore)
{
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVShareRecycleStatusSet(nullptr, 1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVShareRecycleAdminOnlySet(nullptr, 1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    // Both setters have the same signature, so one loop can check them. The code is reset for
    // each, or the first one's error could pass for the second's.
    for (auto *set : {TARVShareRecycleStatusSet, TARVShareRecycleAdminOnlySet}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(set("missing", 1), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_NOT_FOUND);
    }
    EXPECT_EQ(Hooks(), std::vector<std::string>{});
}

// The change of a share that leaves its folder in place: a rename, or a switch.
class ShareSetChange : public ShareRecycleBin {
protected:
    // The stored record of name with a new name, path and status.
    static int Change(const char *name, const char *newName, const char *newPath, uint32_t status)
    {
        shares::ShareOwner s;
        // -2 keeps a failed lookup apart from the -1 of a refused change, so a test that expects a
        // refusal cannot pass on a share that was not found.
        if (TARVShareGet(name, &s.p) != 0)
            return -2;
        // The record wants writable char pointers, and these copies keep the text alive until
        // TARVShareSet returns.
        std::string keepName = newName, keepPath = newPath;
        // A shallow copy: the strings that are not replaced still point into the block that s
        // owns, so s has to outlive the call, and wanted itself is not freed.
        TARVSHARE wanted = *s.p;
        wanted.szName = keepName.data();
        wanted.szPath = keepPath.data();
        wanted.status = status;
        return TARVShareSet(name, &wanted, nullptr);
    }
};

TEST_F(ShareSetChange, RefusedChangesLeaveTheShareAsItWas)
{
    // The order matters: the last case remounts /volume1 read-only and nothing undoes that, so a
    // case after it could not write there. The name "b" collides with share B, as share names are
    // compared without regard to case.
    const struct {
        const char *what;
        std::function<void()> before;
        const char *oldName, *newName, *newPath;
        int code;
        bool hooks;  // the refusal comes after the hooks before the change
        uint32_t extraStatus = 0;
    } cases[] = {
        {"a new name the rule refuses", nullptr, "A", "a/b", "/volume1/A", TLIB_ERR_SHARE_NAME, false},
        {"a name taken by another share", nullptr, "A", "b", "/volume1/A", TLIB_ERR_SHARE_EXISTS, true},
        {"turning encryption on without a key",
         [] {
             // smb.conf as the writer gives it: the blocked share is put back through it.
             TARVSHAREDB *db = TARVShareDBOpenDefault();
             ASSERT_NE(db, nullptr);
             EXPECT_EQ(TARVShareDBDump(db), 0);
             TARVShareDBClose(db);
         },
         "A", "A", "/volume1/A", TLIB_ERR_ENC_KEY_MISSING, true, TARV_SHARE_STATUS_ENCRYPTED},
        {"a target on a volume not mounted", nullptr, "A", "A", "/volume2/A", TLIB_ERR_NO_VOLUME_ROOT, false},
        {"a read-only volume",
         [] { ASSERT_EQ(mount(nullptr, "/volume1", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0); }, "A", "A",
         "/volume1/A", TLIB_ERR_READ_ONLY, false},
    };
    for (const auto &c : cases) {
        if (c.before)
            c.before();
        ::unlink(kHookCalls);
        // Read after the preparation, which may itself rewrite smb.conf, so the comparison below
        // covers the refused change alone.
        const std::string conf = ReadFile(shares::kSmbConf);
        TLIBCErrSetCode(0);
        // Every case also asks for the recycle bin. That bit is clear in A, so a change stored in
        // part would show in the status.
        EXPECT_EQ(Change(c.oldName, c.newName, c.newPath, TARV_SHARE_STATUS_RECYCLE | c.extraStatus), -1) << c.what;
        EXPECT_EQ(TLIBCErrGet(), c.code) << c.what;
        EXPECT_EQ(ReadFile(shares::kSmbConf), conf) << c.what;
        EXPECT_EQ(Status("A") & TARV_SHARE_STATUS_RECYCLE, 0u) << c.what;
        const std::vector<std::string> hooks = Hooks();
        if (c.hooks) {
            ASSERT_EQ(hooks.size(), 2u) << c.what;
            // The last field of the post call is the result: hooks that were told of a change also
            // hear that it failed.
            EXPECT_EQ(hooks[1].substr(hooks[1].rfind(' ')), " -1") << c.what;
        } else {
            EXPECT_EQ(hooks, std::vector<std::string>{}) << c.what;
        }
    }
    EXPECT_TRUE(tarvtest::Exists("/volume1/A"));
    // The encryption case was refused, so A's folder keeps its plain name and no @A@ stands beside
    // it.
    EXPECT_FALSE(tarvtest::Exists("/volume1/@A@"));
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVShareSet("A", nullptr, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(ShareSetChange, RenameTakesTheSettingsThatNameTheShareAlong)
{
    const struct {
        const char *info;
        const char *oldName, *newName;
        const char *defShare, *ftpRoot;
    } cases[] = {
        // The default share follows its own rename only.
        {"defshare=\"A\"\n", "A", "C", "C", "<absent>"},
        {"defshare=\"B\"\n", "A", "C", "B", "<absent>"},
        // Without one, "public" becomes the default.
        {"", "A", "C", "public", "<absent>"},
        // The anonymous FTP root matches in any case.
        {"defshare=\"B\"\nftpanonymousroot=\"a\"\n", "A", "C", "B", "C"},
        {"defshare=\"B\"\nftpanonymousroot=\"B\"\n", "A", "C", "B", "B"},
        // A change of case only is a rename of the share itself.
        {"defshare=\"A\"\n", "A", "a", "a", "<absent>"},
    };
    for (const auto &c : cases) {
        // The case before renamed A, so smb.conf and the settings are written anew each time.
        Shares(Conf());
        WriteFile(kInfo, c.info);
        ::unlink(kHookCalls);
        ASSERT_EQ(Change(c.oldName, c.newName, "/volume1/A", 0), 0) << c.info;
        // Section goes by exact case, otherwise the rename from A to a would still find the old
        // section.
        EXPECT_EQ(Section(c.oldName), "<none>") << c.info;
        // Only the name changes; the path still ends in the old one, as the folder is not moved.
        EXPECT_TRUE(Has(Section(c.newName), "\tpath=/volume1/A\n")) << c.info << Section(c.newName);
        EXPECT_EQ(InfoValue("defshare"), c.defShare) << c.info;
        EXPECT_EQ(InfoValue("ftpanonymousroot"), c.ftpRoot) << c.info;
        // The pre call already gets the new name beside the old one, so a hook can prepare for the
        // rename.
        EXPECT_EQ(Hooks(), (std::vector<std::string>{"--pre A>" + std::string(c.newName) + " /volume1/A normal 0",
                                                     "--post A>" + std::string(c.newName) + " /volume1/A normal 0"}))
            << c.info;
    }
}

}  // namespace
