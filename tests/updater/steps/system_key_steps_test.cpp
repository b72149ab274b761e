/*
 * Checks the upgrade steps that change single keys of the system configuration, some of them
 * guided by the factory defaults. The tests write the real files under /etc whole, call a step
 * directly, then compare its return value, the file text left behind and the lines sent to syslog.
 * Log lines stay until SyslogClear, so finding a message proves something only when the log was
 * cleared before the call. The last test goes through the step tables instead of calling the steps
 * itself.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "steps/config_step_tables.h"
#include "tarv_test.h"
#include "updater/config_steps.h"
#include "updater/config_update.h"

namespace {

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::RemoveAll;
using tarvtest::SyslogClear;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

const char kInfo[] = "/etc/tarvinfo.conf";
const char kDefaults[] = "/etc.defaults/tarvinfo.conf";

// An unchanged inode shows that a file was not replaced, which equal text alone cannot show. The
// result of stat is not checked, so call this only for a file that exists.
ino_t Inode(const char *path)
{
    struct stat st{};
    stat(path, &st);
    return st.st_ino;
}

// ---- MigrateSetConfigureToNo

TEST(MigrateSetConfigureToNo, InstallMarkersDecide)
{
    struct Case {
        const char *name;
        const char *marker;  // nullptr: none
        // Makes the marker a directory instead of an empty file.
        bool asDirectory;
        // True when the step is expected to turn configured to "no".
        bool set;
    } cases[] = {
        {"no marker", nullptr, false, true},
        {"web installer", "/.WEBINST_OK", false, false},
        {"graphical installer", "/.GRINST_OK", false, false},
        {"a directory is no marker", "/.WEBINST_OK", true, true},
    };
    // The value starts as "yes" so that a change shows, and the hostname line shows that other
    // keys survive.
    const std::string before = "hostname=\"nas\"\nconfigured=\"yes\"\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both markers go before each row, since one left by the row before would decide this one.
        RemoveAll("/.WEBINST_OK");
        RemoveAll("/.GRINST_OK");
        if (c.marker != nullptr && c.asDirectory)
            MakeDirs(c.marker);
        else if (c.marker != nullptr)
            WriteFile(c.marker, "");
        WriteFile(kInfo, before);
        const ino_t inode = Inode(kInfo);
        SyslogClear();
        EXPECT_EQ(MigrateSetConfigureToNo(), 0);
        if (c.set) {
            EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nconfigured=\"no\"\n");
            EXPECT_TRUE(SyslogContains("[MigrateSetConfigureToNo] Success to set 'configured' of /etc/tarvinfo.conf to no"));
        } else {
            EXPECT_EQ(ReadFile(kInfo), before);
            // With a marker present the step must not even rewrite the file with the same text.
            EXPECT_EQ(Inode(kInfo), inode);
        }
    }
    // A marker reached through a link counts as well.
    RemoveAll("/.WEBINST_OK");
    WriteFile("/etc/installed", "");
    // The link leads to a regular file. Taken with the directory row above, the kind of the target
    // decides, not the link itself.
    ASSERT_EQ(symlink("/etc/installed", "/.GRINST_OK"), 0);
    WriteFile(kInfo, before);
    EXPECT_EQ(MigrateSetConfigureToNo(), 0);
    EXPECT_EQ(ReadFile(kInfo), before);
}

TEST(MigrateSetConfigureToNo, FailureToSetIsReported)
{
    RemoveAll(kInfo);
    // A directory at the file's path makes the write fail even for root, whom permission bits
    // would not stop.
    MakeDirs(kInfo);
    SyslogClear();
    EXPECT_EQ(MigrateSetConfigureToNo(), -1);
    EXPECT_TRUE(SyslogContains("[MigrateSetConfigureToNo] Failed to set 'configured' of /etc/tarvinfo.conf to no"));
}

// ---- MigrateCheckInfoMaxLanPort

TEST(MigrateCheckInfoMaxLanPort, TheFactoryDefaultWinsQuoted)
{
    // The rows cover a value replaced in place between its neighbours, an unquoted default 2
    // against a value that is already "2", and a key that is absent. In the last one the file also
    // lacks its final newline, which must be added first, or the new key would run into a="1".
    struct Case {
        const char *defaults;
        const char *before;
        const char *after;
    } cases[] = {
        {"maxlanport=\"4\"\n", "a=\"1\"\nmaxlanport=\"1\"\nb=\"2\"\n", "a=\"1\"\nmaxlanport=\"4\"\nb=\"2\"\n"},
        {"maxlanport=2\n", "maxlanport=\"2\"\n", "maxlanport=\"2\"\n"},
        {"maxlanport=2\n", "a=\"1\"", "a=\"1\"\nmaxlanport=\"2\"\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        WriteFile(kDefaults, c.defaults);
        WriteFile(kInfo, c.before);
        // Every row expects the same success line, so one left from the row before would hide a
        // missing message.
        SyslogClear();
        EXPECT_EQ(MigrateCheckInfoMaxLanPort(), 0);
        EXPECT_EQ(ReadFile(kInfo), c.after);
        EXPECT_TRUE(SyslogContains("[MigrateCheckInfoMaxLanPort] Success !"));
    }
}

TEST(MigrateCheckInfoMaxLanPort, FailuresNameTheErrorAndChangeNothing)
{
    const std::string before = "maxlanport=\"1\"\n";
    struct Case {
        const char *defaults;  // nullptr: no defaults file
        // The expected text breaks off inside the bracket: the error code is fixed here, what
        // follows it is not. A missing key and an empty value share 0x2000, a missing file gives
        // 0x0900.
        const char *line;
    } cases[] = {
        {"maxdisks=\"4\"\n", "[MigrateCheckInfoMaxLanPort] failed to get maxlanport from /etc.defaults/tarvinfo.conf "
                             "errno=[0x2000 "},
        {"maxlanport=\"\"\n", "failed to get maxlanport from /etc.defaults/tarvinfo.conf errno=[0x2000 "},
        {nullptr, "failed to get maxlanport from /etc.defaults/tarvinfo.conf errno=[0x0900 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Removed first so that the nullptr row really runs without a defaults file.
        unlink(kDefaults);
        if (c.defaults != nullptr)
            WriteFile(kDefaults, c.defaults);
        WriteFile(kInfo, before);
        SyslogClear();
        EXPECT_EQ(MigrateCheckInfoMaxLanPort(), -1);
        EXPECT_EQ(ReadFile(kInfo), before);
        EXPECT_TRUE(SyslogContains(c.line));
        EXPECT_TRUE(SyslogContains("[MigrateCheckInfoMaxLanPort] Failed !"));
    }

    // A value too long for its buffer is no value.
    WriteFile(kDefaults, "maxlanport=\"" + std::string(40, '9') + "\"\n");
    EXPECT_EQ(MigrateCheckInfoMaxLanPort(), -1);
    EXPECT_EQ(ReadFile(kInfo), before);

    WriteFile(kDefaults, "maxlanport=\"4\"\n");
    RemoveAll(kInfo);
    // The defaults can be read this time and only the write fails. The value 4 in the expected
    // message shows that the read had already succeeded.
    MakeDirs(kInfo);
    SyslogClear();
    EXPECT_EQ(MigrateCheckInfoMaxLanPort(), -1);
    EXPECT_TRUE(SyslogContains("failed to set maxlanport(4) into /etc/tarvinfo.conf errno=[0x0900 "));
    EXPECT_TRUE(SyslogContains("[MigrateCheckInfoMaxLanPort] Failed !"));
}

// ---- MigrateCheckSataDeepSleep

TEST(MigrateCheckSataDeepSleep, KeysGoOnlyWhenTheDefaultsLackThem)
{
    // The first key stands here twice, so removal must take every line of a key and not just the
    // first. The timer key has to go along with it, although the defaults are only varied for
    // sata_deep_sleep_en.
    const std::string before =
        "a=\"1\"\nsata_deep_sleep_en=\"yes\"\nsatadeepsleeptimer=\"20\"\nb=\"2\"\nsata_deep_sleep_en=\"no\"\n";
    struct Case {
        const char *name;
        const char *defaults;  // nullptr: no defaults file
        std::string after;
    } cases[] = {
        {"model without deep sleep", "maxdisks=\"4\"\n", "a=\"1\"\nb=\"2\"\n"},
        {"empty default counts as absent", "sata_deep_sleep_en=\"\"\n", "a=\"1\"\nb=\"2\"\n"},
        {"model with deep sleep", "sata_deep_sleep_en=\"no\"\n", before},
        {"default too long to read", "sata_deep_sleep_en=\"yes-yes-yes\"\n", before},
        {"defaults unreadable", nullptr, before},
    };
    // The step returns 0 in all rows. Only a default that is absent or empty removes the keys; a
    // default that cannot be read proves nothing about the model, so the user's lines stay.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(kDefaults);
        if (c.defaults != nullptr)
            WriteFile(kDefaults, c.defaults);
        WriteFile(kInfo, before);
        EXPECT_EQ(MigrateCheckSataDeepSleep(), 0);
        EXPECT_EQ(ReadFile(kInfo), c.after);
    }
}

TEST(MigrateCheckSataDeepSleep, MissingKeysAreNoFailureAndOtherFailuresAreLogged)
{
    WriteFile(kDefaults, "maxdisks=\"4\"\n");
    WriteFile(kInfo, "a=\"1\"\n");
    const ino_t inode = Inode(kInfo);
    SyslogClear();
    EXPECT_EQ(MigrateCheckSataDeepSleep(), 0);
    EXPECT_EQ(ReadFile(kInfo), "a=\"1\"\n");
    EXPECT_EQ(Inode(kInfo), inode);
    // "RemoveKey" is common to both failure messages checked below, so this one check rules out
    // either of them.
    EXPECT_FALSE(SyslogContains("RemoveKey"));

    unlink(kInfo);
    SyslogClear();
    EXPECT_EQ(MigrateCheckSataDeepSleep(), 0);
    // Each key logs its own failure, yet the step still returns 0. The function name is spelled
    // differently in the two messages, and both are matched to the letter.
    EXPECT_TRUE(SyslogContains("Failed to TLIBCFiIleRemoveKey: sata_deep_sleep_en"));
    EXPECT_TRUE(SyslogContains("Failed to TLIBCFileRemoveKey: satadeepsleeptimer"));
    EXPECT_FALSE(Exists(kInfo));
}

// ---- UpdateWarningPercentKeys

const char kWarnings[] =
    "usb_disk_warning_percent=\"0.1\"\n"
    "sdcard_warning_percent=\"0.2\"\n"
    "esata_disk_warning_percent=\"0.3\"\n"
    "hostname=\"nas\"\n"
    "usb_partition_warning_percent=\"1\"\n"
    "sdcard_partition_warning_percent=\"2\"\n"
    "esata_partition_warning_percent=\"3\"\n";

// The quoted value of the key's first line in the system configuration.
std::string Value(const char *key)
{
    const std::string start = std::string(key) + "=\"";
    std::istringstream in(ReadFile(kInfo));
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, start.size(), start) == 0 && line.size() > start.size() && line.back() == '"')
            return line.substr(start.size(), line.size() - start.size() - 1);
    // Differs from the empty string, which is what key="" gives.
    return "<absent>";
}

// Within a group usb takes the sdcard value, sdcard the esata value and esata the usb value: 0.1,
// 0.2, 0.3 become 0.2, 0.3, 0.1. All six numbers differ, so a value moved into the wrong group
// would show.
TEST(UpdateWarningPercentKeys, RotatesEachGroupOnce)
{
    WriteFile(kInfo, kWarnings, 0640);
    ASSERT_EQ(UpdateWarningPercentKeys(), 0);
    struct Expect {
        const char *key;
        const char *value;
    } expected[] = {
        {"usb_disk_warning_percent", "0.2"},    {"sdcard_warning_percent", "0.3"},
        {"esata_disk_warning_percent", "0.1"},  {"usb_partition_warning_percent", "2"},
        {"sdcard_partition_warning_percent", "3"}, {"esata_partition_warning_percent", "1"},
        {"hostname", "nas"},
    };
    for (const auto &e : expected)
        EXPECT_EQ(Value(e.key), e.value) << e.key;
    // The new values are as long as the old ones, so the offset of this line holds only if the
    // lines before it kept their places.
    EXPECT_EQ(ReadFile(kInfo).find("hostname=\"nas\"\n"), std::string(kWarnings).find("hostname=\"nas\"\n"));
    struct stat st;
    ASSERT_EQ(stat(kInfo, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // The step runs again after a normal update and on the next start-up: the values
    // must stay where the first run put them.
    const std::string rotated = ReadFile(kInfo);
    // If the rotation were repeated, usb_disk_warning_percent would go from 0.2 to 0.3 and then
    // back to 0.1.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(UpdateWarningPercentKeys(), 0);
        EXPECT_EQ(ReadFile(kInfo), rotated);
    }
}

TEST(UpdateWarningPercentKeys, AMissingKeyLeavesItsGroupUntouched)
{
    struct Case {
        const char *missing;
    } cases[] = {{"usb_disk_warning_percent"}, {"sdcard_warning_percent"}, {"esata_disk_warning_percent"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.missing);
        std::string text = kWarnings;
        const size_t at = text.find(std::string(c.missing) + "=");
        // Erases the whole line with its newline, so no blank line is left behind.
        text.erase(at, text.find('\n', at) + 1 - at);
        WriteFile(kInfo, text);
        SyslogClear();
        EXPECT_EQ(UpdateWarningPercentKeys(), -1);
        // The whole text is compared: a gap in the disk group also keeps the complete partition
        // group from moving.
        EXPECT_EQ(ReadFile(kInfo), text);
        EXPECT_TRUE(SyslogContains(std::string("Failed to get key ") + c.missing + " from file /etc/tarvinfo.conf."));
    }

    // A partition key missing: the disk group moves, the partition group stays; once the
    // key is back, a later run moves the partition group and leaves the disk group.
    std::string text = kWarnings;
    const std::string gone = "sdcard_partition_warning_percent=\"2\"\n";
    text.erase(text.find(gone), gone.size());
    WriteFile(kInfo, text);
    // The result is -1 although half the work is done, so a failure here does not mean an
    // unchanged file.
    EXPECT_EQ(UpdateWarningPercentKeys(), -1);
    EXPECT_EQ(Value("usb_disk_warning_percent"), "0.2");
    EXPECT_EQ(Value("esata_disk_warning_percent"), "0.1");
    EXPECT_EQ(Value("usb_partition_warning_percent"), "1");
    EXPECT_EQ(Value("esata_partition_warning_percent"), "3");

    // The key returns at the end of the file, not in its old place; the step must find keys
    // wherever they stand.
    WriteFile(kInfo, ReadFile(kInfo) + gone);
    EXPECT_EQ(UpdateWarningPercentKeys(), 0);
    // Still the value of the first run. If the groups did not remember their rotation separately,
    // this run would make it 0.3.
    EXPECT_EQ(Value("usb_disk_warning_percent"), "0.2");
    EXPECT_EQ(Value("sdcard_warning_percent"), "0.3");
    EXPECT_EQ(Value("esata_disk_warning_percent"), "0.1");
    EXPECT_EQ(Value("usb_partition_warning_percent"), "2");
    EXPECT_EQ(Value("sdcard_partition_warning_percent"), "3");
    EXPECT_EQ(Value("esata_partition_warning_percent"), "1");
}

TEST(UpdateWarningPercentKeys, MissingFileFails)
{
    unlink(kInfo);
    SyslogClear();
    EXPECT_EQ(UpdateWarningPercentKeys(), -1);
    // The step must not create the file while looking for its keys.
    EXPECT_FALSE(Exists(kInfo));
    EXPECT_TRUE(SyslogContains("Failed to get key usb_disk_warning_percent from file /etc/tarvinfo.conf."));
}

// ---- The rows of the tables reach these steps.

TEST(SystemKeyStepRows, TheConfigurationUpgradeRunsTheRealSteps)
{
    WriteFile(kDefaults, "maxlanport=\"4\"\n");
    WriteFile(kInfo, "maxlanport=\"1\"\nconfigured=\"yes\"\n" + std::string(kWarnings));
    // Rows of other steps of these phases may fail here; the run goes on.
    TARVConfigUpdateStepRun(3827, 1, ConfigMigrateStepTable);
    TARVConfigUpdateStepRun(3827, 2, ConfigMigrateStepTable);
    TARVConfigUpdateStepRun(3766, 4, ConfigUpdateStepTable);
    // The return values of the runs are ignored, so the proof lies in the values: each of the
    // three steps has left its result in the file.
    EXPECT_EQ(Value("maxlanport"), "4");
    EXPECT_EQ(Value("configured"), "no");
    EXPECT_EQ(Value("usb_disk_warning_percent"), "0.2");
    EXPECT_FALSE(SyslogContains("MigrateCheckInfoMaxLanPort is not available"));
    EXPECT_FALSE(SyslogContains("MigrateSetConfigureToNo is not available"));
    EXPECT_FALSE(SyslogContains("UpdateWarningPercentKeys is not available"));
}

}  // namespace
