// Version records of the installed system and of a patch, and the version rules.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarv_test.h"
#include "updater/updater.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::RemoveAll;
using tarvtest::SyslogClear;
using tarvtest::SyslogContains;
using tarvtest::SyslogMessages;
using tarvtest::WriteFile;

namespace {

// Checks how version records are read from an installed system's two files and from a patch's
// VERSION file, how an upgrade between two such records is accepted or refused, and how dotted
// version strings compare. The reader tests write real files under fixed paths, call the reader,
// then look at the return value, the record, the error code and the syslog text. The rule tests
// skip the files and build records in memory. Syslog, the message file, the log file and the files
// under /tmpRoot and /tmp/patch outlive a single check, so tests clear or rewrite them before
// relying on them.
std::string Lines(const std::vector<std::pair<std::string, std::string>> &pairs)
{
    std::string text;
    for (const auto &[key, value] : pairs)
        text += key + "=\"" + value + "\"\n";
    return text;
}

// The installed system's two files under a root.
void WriteSystem(const std::string &root, const std::string &info, const std::string &version)
{
    MakeDirs(root + "/etc.defaults");
    WriteFile(root + "/etc.defaults/tarvinfo.conf", info);
    WriteFile(root + "/etc.defaults/VERSION", version);
}

const std::string kSysInfo = "company=\"Tarvonix\"\nunique=\"tarvonix_x86_ts410\"\n";
// Minor 105 is chosen so that the reduction modulo 100 shows: the version number is 4 * 100 + 105
// % 100 = 405, while the minor field itself stays 105.
const std::string kSysVersion =
    Lines({{"majorversion", "4"}, {"minorversion", "105"}, {"buildphase", "3"}, {"buildnumber", "3800"}});

// The patch's VERSION, with one key's line changed (an empty value drops the line).
std::string PatchVersion(const std::string &key = "", const std::string &value = "")
{
    // Unlike the system's files built by Lines, the values here carry no quotes, so the patch
    // reader is exercised on bare key=value lines.
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"unique", "tarvonix_x86_ts410"}, {"majorversion", "4"},        {"minorversion", "1"},
        {"buildphase", "5"},              {"buildnumber", "3827"},       {"extractsize", "5000000000"},
        {"packageextractsize", "20480"},  {"indexdbextractsize", "0"},
    };
    std::string text;
    for (auto &[k, v] : pairs) {
        // With the default empty key no pair matches and the full valid file comes out. A key that
        // is not in the list also changes nothing, so a misspelt key in a test row would silently
        // yield a valid file.
        if (k == key) {
            if (value.empty())
                continue;
            // The binding is a reference into the local list, so this replaces the pair's value
            // before its line is written; the line keeps its place in the file.
            v = value;
        }
        text += k + "=" + v + "\n";
    }
    return text;
}

constexpr char kPatchDir[] = "/tmp/patch";
constexpr char kPatchVersion[] = "/tmp/patch/VERSION";

}  // namespace

// Both roots go through the same code, and the second row proves that the root argument selects
// the files: it expects 2.2 with number 202, not the 4.105 written under "/" just before.
TEST(SysVersion, ReadsTheRunningSystemAndADiskRoot)
{
    struct Case {
        const char *root;
        std::string version;
        UPDT_SYS_VERSION want;
    } cases[] = {
        {"/", kSysVersion, {"tarvonix_x86_ts410", 4, 105, 405, 3800, 3}},
        {"/tmpRoot",
         Lines({{"majorversion", "2"}, {"minorversion", "2"}, {"buildphase", "0"}, {"buildnumber", "2100"}}),
         {"tarvonix_x86_ts410", 2, 2, 202, 2100, 0}},
    };
    for (const auto &c : cases) {
        // The "/" row writes to /etc.defaults of the file system the test runs in, so it needs
        // write permission there and replaces the files it finds.
        WriteSystem(c.root, kSysInfo, c.version);
        UPDT_SYS_VERSION rec;
        // The fill gives every field a wrong value beforehand, so a field the reader forgot to set
        // would fail its comparison instead of passing as a lucky zero.
        memset(&rec, 0x5A, sizeof(rec));
        // -7 is none of the codes expected in these tests. Finding it afterwards shows that the
        // call did not write the code, which is the rule on success.
        int code = -7;
        ASSERT_EQ(UPDTSysVersionGet(c.root, &rec, &code), 0) << c.root;
        EXPECT_EQ(code, -7);
        EXPECT_STREQ(rec.unique, c.want.unique);
        EXPECT_EQ(rec.major, c.want.major);
        EXPECT_EQ(rec.minor, c.want.minor);
        EXPECT_EQ(rec.versionNumber, c.want.versionNumber);
        EXPECT_EQ(rec.buildNumber, c.want.buildNumber);
        EXPECT_EQ(rec.buildPhase, c.want.buildPhase);
    }
}

TEST(SysVersion, FailuresGiveTheirCodeAndLine)
{
    const std::string root = "/tmpRoot";
    // The doubled slash is part of the expected log text: the reader's message shows the root
    // followed by "//etc.defaults". The path still names the same file as the single-slash one
    // WriteSystem uses.
    const std::string version = root + "//etc.defaults/VERSION";
    // Drops exactly one key from an otherwise valid VERSION, so the logged line must name that key
    // and no other.
    auto without = [](const std::string &key) {
        std::vector<std::pair<std::string, std::string>> pairs = {
            {"majorversion", "4"}, {"minorversion", "0"}, {"buildphase", "1"}, {"buildnumber", "3800"}};
        std::erase_if(pairs, [&](const auto &p) { return p.first == key; });
        return Lines(pairs);
    };
    // Code 8 stands for a model key that is missing or too long in tarvinfo.conf, code 6 for
    // anything wrong in VERSION. The last two rows have all keys present and fail on their values:
    // build 0, and 0 * 100 + 99 = 99 as version number, whose message lists build, major and
    // minor.
    struct Case {
        const char *what;
        std::string info, version;
        int code;
        std::string line;
    } cases[] = {
        {"no model key", "company=\"Tarvonix\"\n", kSysVersion, 8,
         "fail to read company in " + root + "//etc.defaults/tarvinfo.conf"},
        {"a model key of 33 characters", "unique=" + std::string(33, 'u') + "\n", kSysVersion, 8,
         "fail to read company in"},
        {"no major version", kSysInfo, without("majorversion"), 6, "fail to read major version in " + version},
        {"no minor version", kSysInfo, without("minorversion"), 6, "fail to read minor version in " + version},
        {"no build phase", kSysInfo, without("buildphase"), 6, "fail to read buildphase in " + version},
        {"no build number", kSysInfo, without("buildnumber"), 6, "fail to read buildnumber in " + version},
        {"a build number of 9 characters", kSysInfo,
         Lines({{"majorversion", "4"}, {"minorversion", "0"}, {"buildphase", "1"}, {"buildnumber", "123456789"}}),
         6, "fail to read buildnumber in"},
        {"an empty VERSION", kSysInfo, "", 6, "fail to read major version in"},
        {"build number 0", kSysInfo,
         Lines({{"majorversion", "4"}, {"minorversion", "0"}, {"buildphase", "1"}, {"buildnumber", "0"}}), 6,
         "bad buildnumber or version of system in [/tmpRoot]: 0, 4, 0"},
        {"version number 99", kSysInfo,
         Lines({{"majorversion", "0"}, {"minorversion", "99"}, {"buildphase", "1"}, {"buildnumber", "12"}}), 6,
         "bad buildnumber or version of system in [/tmpRoot]: 12, 0, 99"},
    };
    for (const auto &c : cases) {
        SyslogClear();
        WriteSystem(root, c.info, c.version);
        UPDT_SYS_VERSION rec{};
        int code = -7;
        EXPECT_EQ(UPDTSysVersionGet(root.c_str(), &rec, &code), -1) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_TRUE(SyslogContains(c.line)) << c.what;
    }

    // A VERSION that is a directory.
    RemoveAll(root + "/etc.defaults/VERSION");
    MakeDirs(root + "/etc.defaults/VERSION");
    UPDT_SYS_VERSION rec{};
    int code = -7;
    EXPECT_EQ(UPDTSysVersionGet(root.c_str(), &rec, &code), -1);
    EXPECT_EQ(code, 6);

    // Missing arguments leave the code alone.
    SyslogClear();
    code = -7;
    EXPECT_EQ(UPDTSysVersionGet(nullptr, &rec, &code), -1);
    EXPECT_EQ(UPDTSysVersionGet("/", nullptr, &code), -1);
    // With no place for a code the call must still return -1 rather than write through the null
    // pointer.
    EXPECT_EQ(UPDTSysVersionGet("/", &rec, nullptr), -1);
    EXPECT_EQ(code, -7);
    EXPECT_TRUE(SyslogContains("bad parameters"));

    // A root too long for the path is refused, never read cut.
    code = -7;
    EXPECT_EQ(UPDTSysVersionGet(("/" + std::string(110, 'r')).c_str(), &rec, &code), -1);
    EXPECT_EQ(code, 6);
}

// Sets minor to 105 so that the stored minor and the derived number differ visibly: 105 is kept as
// read, while the number becomes 4 * 100 + 5 = 405.
TEST(PatchVersion, ReadsEveryField)
{
    MakeDirs(kPatchDir);
    WriteFile(kPatchVersion, PatchVersion("minorversion", "105"));
    UPDT_PATCH_VERSION rec;
    memset(&rec, 0x5A, sizeof(rec));
    int code = -7;
    ASSERT_EQ(UPDTPatchVersionGet(kPatchDir, &rec, &code), 0);
    EXPECT_EQ(code, -7);
    EXPECT_STREQ(rec.unique, "tarvonix_x86_ts410");
    EXPECT_EQ(rec.major, 4);
    EXPECT_EQ(rec.minor, 105);
    EXPECT_EQ(rec.buildPhase, 5);
    EXPECT_EQ(rec.buildNumber, 3827);
    EXPECT_EQ(rec.versionNumber, 405);
    EXPECT_EQ(rec.extractSize, 5000000000LL);  // beyond 32 bits
    EXPECT_EQ(rec.packageExtractSize, 20480);
    EXPECT_EQ(rec.indexdbExtractSize, 0);
}

// Each row spoils one thing in a valid file, so the code and the log line can be tied to that one
// fault. Code 9 is for the model key and code 7 for the rest.
TEST(PatchVersion, FailuresGiveTheirCodeAndLeaveTheRecordAlone)
{
    struct Case {
        const char *what;
        std::string content;
        int code;
        const char *line;  // nullptr: no line at all
        // Only the unreadable row overrides this. Its 0244 keeps the read bits of group and others
        // and lacks just the owner's.
        mode_t mode = 0644;
    } cases[] = {
        {"an empty file", "", 7, "the file [/tmp/patch/VERSION]"},
        {"no owner-read bit", PatchVersion(), 7, "the file [/tmp/patch/VERSION]", 0244},
        {"no model key", PatchVersion("unique"), 9, nullptr},
        {"a model key of 33 characters", PatchVersion("unique", std::string(33, 'u')), 9, nullptr},
        {"no major version", PatchVersion("majorversion"), 7, "Fail to read new major version"},
        {"no minor version", PatchVersion("minorversion"), 7, "Fail to read new minor version"},
        {"no build phase", PatchVersion("buildphase"), 7, "Fail to read new build phase"},
        {"no build number", PatchVersion("buildnumber"), 7, "Fail to read new build number"},
        {"a build number of 9 characters", PatchVersion("buildnumber", "123456789"), 7,
         "Fail to read new build number"},
        {"no extract size", PatchVersion("extractsize"), 7, "Fail to get patch size"},
        {"an extract size of 128 characters", PatchVersion("extractsize", std::string(128, '1')), 7,
         "Fail to get patch size"},
        {"no package size", PatchVersion("packageextractsize"), 7, "Fail to get package size"},
        {"no index database size", PatchVersion("indexdbextractsize"), 7, "Fail to get indexdb size"},
        {"build number 0", PatchVersion("buildnumber", "0"), 7,
         "bad buildnumber or version of patch in [/tmp/patch/VERSION]: 0, 4, 1"},
        {"version number 99", PatchVersion("majorversion", "0x"), 7,
         "bad buildnumber or version of patch in [/tmp/patch/VERSION]: 3827, 0x, 1"},
        // Sizes feed the space checks: no negative or unreadable number may pass.
        {"a negative extract size", PatchVersion("extractsize", "-1"), 7, "bad extractsize of patch"},
        {"a package size that is no number", PatchVersion("packageextractsize", "abc"), 7,
         "bad packageextractsize of patch in [/tmp/patch/VERSION]: abc"},
        {"an index database size beyond 64 bits", PatchVersion("indexdbextractsize", "99999999999999999999"), 7,
         "bad indexdbextractsize of patch"},
    };
    MakeDirs(kPatchDir);
    for (const auto &c : cases) {
        SyslogClear();
        // A new file for each row makes its mode that of the row; permissions left from the 0244
        // row would otherwise be able to affect the next one.
        RemoveAll(kPatchVersion);
        WriteFile(kPatchVersion, c.content, c.mode);
        UPDT_PATCH_VERSION rec, before;
        memset(&rec, 0x5A, sizeof(rec));
        // The copy is compared byte by byte after the call. The rows that fail on the last keys
        // matter most here: by then the earlier values have been acceptable, and still none of
        // them may have reached the caller's record.
        before = rec;
        int code = -7;
        EXPECT_EQ(UPDTPatchVersionGet(kPatchDir, &rec, &code), -1) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(memcmp(&rec, &before, sizeof(rec)), 0) << c.what;
        if (c.line == nullptr) {
            // Here the whole log must be empty, not just lack a certain line: a bad model key in a
            // patch is reported through code 9 alone.
            EXPECT_TRUE(SyslogMessages().empty()) << c.what;
        } else {
            EXPECT_TRUE(SyslogContains(c.line)) << c.what;
        }
    }

    // A directory named VERSION, and no VERSION at all.
    for (bool directory : {true, false}) {
        SyslogClear();
        RemoveAll(kPatchVersion);
        if (directory)
            MakeDirs(kPatchVersion);
        UPDT_PATCH_VERSION rec{};
        int code = -7;
        EXPECT_EQ(UPDTPatchVersionGet(kPatchDir, &rec, &code), -1);
        EXPECT_EQ(code, 7);
        EXPECT_TRUE(SyslogContains("the file [/tmp/patch/VERSION]"));
    }

    UPDT_PATCH_VERSION rec{};
    int code = -7;
    EXPECT_EQ(UPDTPatchVersionGet(nullptr, &rec, &code), -1);
    EXPECT_EQ(UPDTPatchVersionGet(kPatchDir, nullptr, &code), -1);
    EXPECT_EQ(UPDTPatchVersionGet(kPatchDir, &rec, nullptr), -1);
    EXPECT_EQ(code, -7);
}

namespace {

// Builds an installed record without files, deriving the version number by the rule the readers
// are tested for, so 3.9 gives 309 and 4.0 gives 400. The fixed build phase 2 differs from the
// patch's 5, which lets the upgrade log line show which record each phase came from.
UPDT_SYS_VERSION Installed(int major, int minor, int build)
{
    UPDT_SYS_VERSION v{};
    strcpy(v.unique, "tarvonix_x86_ts410");
    v.major = major;
    v.minor = minor;
    v.versionNumber = major * 100 + minor % 100;
    v.buildNumber = build;
    v.buildPhase = 2;
    return v;
}

// The patch counterpart of Installed, with the same number rule; the size fields stay zero.
UPDT_PATCH_VERSION Patch(int major, int minor, int build)
{
    UPDT_PATCH_VERSION v{};
    strcpy(v.unique, "tarvonix_x86_ts410");
    v.major = major;
    v.minor = minor;
    v.versionNumber = major * 100 + minor % 100;
    v.buildNumber = build;
    v.buildPhase = 5;
    return v;
}

}  // namespace

// The rows fix the order of the rules. Major 1 on either side gives 13, whatever the flags. Next,
// outside the installer, an installed system below 4.0 gives 20. Last comes the build rule: a
// lower patch build gives 10, and an equal one gives 10 unless allowed. Installed 3.9 build 5000
// breaks both later rules against patch build 3827, and must give 20.
TEST(VersionCheck, RulesInTheirOrder)
{
    struct Case {
        const char *what;
        UPDT_SYS_VERSION installed;
        UPDT_PATCH_VERSION patch;
        int networkInstall, allowSameBuild;
        int code;  // 0: passes
        const char *message;  // the "extramsg" text, or nullptr for none
    } cases[] = {
        {"installed major 1", Installed(1, 5, 100), Patch(4, 1, 3827), 0, 0, 13, nullptr},
        {"patch major 1", Installed(4, 0, 3800), Patch(1, 9, 3827), 0, 0, 13, nullptr},
        {"major 1 in the installer", Installed(1, 0, 100), Patch(4, 1, 3827), 1, 1, 13, nullptr},
        {"2.0 outside the installer", Installed(2, 0, 2000), Patch(4, 1, 3827), 0, 0, 20,
         "Please upgrade to VXM 2.2 first."},
        {"2.1 outside the installer", Installed(2, 1, 2100), Patch(4, 1, 3827), 0, 0, 20,
         "Please upgrade to VXM 4.0 first."},
        {"3.9 outside the installer", Installed(3, 9, 3000), Patch(4, 1, 3827), 0, 0, 20,
         "Please upgrade to VXM 4.0 first."},
        {"too old comes before the build rule", Installed(3, 9, 5000), Patch(4, 1, 3827), 0, 0, 20,
         "Please upgrade to VXM 4.0 first."},
        {"4.0 outside the installer", Installed(4, 0, 3800), Patch(4, 1, 3827), 0, 0, 0, nullptr},
        {"2.0 in the installer", Installed(2, 0, 2000), Patch(4, 1, 3827), 1, 0, 0, nullptr},
        {"equal builds, not allowed", Installed(4, 0, 3827), Patch(4, 1, 3827), 0, 0, 10, nullptr},
        {"equal builds, allowed", Installed(4, 0, 3827), Patch(4, 1, 3827), 0, 1, 0, nullptr},
        {"equal builds in the installer's disk check", Installed(2, 0, 3827), Patch(4, 1, 3827), 1, 1, 0, nullptr},
        {"an older patch, equal allowed", Installed(4, 0, 3828), Patch(4, 1, 3827), 1, 1, 10, nullptr},
        {"an older patch", Installed(4, 0, 3828), Patch(4, 1, 3827), 0, 0, 10, nullptr},
    };
    for (const auto &c : cases) {
        // The message file must be gone before each row, or the text of an earlier code 20 row
        // would make the rows that expect no file fail. It also lets the text be compared as the
        // file's entire content.
        RemoveAll(UPDT_MESSAGE_FILE);
        SyslogClear();
        int code = -7;
        int result = UPDTVersionCheck(&c.installed, &c.patch, c.networkInstall, c.allowSameBuild, &code);
        EXPECT_EQ(result, c.code == 0 ? 0 : -1) << c.what;
        EXPECT_EQ(code, c.code == 0 ? -7 : c.code) << c.what;
        if (c.message) {
            EXPECT_EQ(ReadFile(UPDT_MESSAGE_FILE), std::string("extramsg=\"") + c.message + "\"\n") << c.what;
        } else {
            EXPECT_FALSE(Exists(UPDT_MESSAGE_FILE)) << c.what;
        }
        std::string line;
        // The line depends on the rule that decided. The build line is expected both for refusals
        // with code 10 and for passes, since either way the check got as far as comparing builds.
        if (c.code == 13)
            line = "orgMajorVersion=" + std::to_string(c.installed.major) +
                   ", patch version: " + std::to_string(c.patch.major);
        else if (c.code == 20)
            line = "orgVXMVersion=" + std::to_string(c.installed.versionNumber);
        else
            line = "orgBuildNumber = " + std::to_string(c.installed.buildNumber) +
                   ", newBuildNumber=" + std::to_string(c.patch.buildNumber);
        EXPECT_TRUE(SyslogContains(line)) << c.what;
    }
}

// The message is written by replacing the value of one key: the old extramsg is overwritten in its
// place and the lang line after it survives.
TEST(VersionCheck, MessageKeepsTheFilesOtherKeysAndPassLogsTheUpgrade)
{
    WriteFile(UPDT_MESSAGE_FILE, "extramsg=\"old text\"\nlang=\"enu\"\n");
    UPDT_SYS_VERSION old = Installed(2, 0, 2000);
    UPDT_PATCH_VERSION patch = Patch(4, 1, 3827);
    int code = 0;
    EXPECT_EQ(UPDTVersionCheck(&old, &patch, 0, 0, &code), -1);
    EXPECT_EQ(ReadFile(UPDT_MESSAGE_FILE), "extramsg=\"Please upgrade to VXM 2.2 first.\"\nlang=\"enu\"\n");

    // Starting without a log file ensures that the line found below comes from this call. Its
    // versions read major.minor.phase.build, hence 4.0.2.3800 and 4.1.5.3827.
    RemoveAll(UPDT_LOG_FILE);
    UPDT_SYS_VERSION current = Installed(4, 0, 3800);
    EXPECT_EQ(UPDTVersionCheck(&current, &patch, 0, 0, &code), 0);
    std::string log = ReadFile(UPDT_LOG_FILE);
    EXPECT_NE(log.find("\tUpgrade from version 4.0.2.3800 to version 4.1.5.3827\n"), std::string::npos) << log;

    SyslogClear();
    EXPECT_EQ(UPDTVersionCheck(nullptr, &patch, 0, 0, &code), -1);
    EXPECT_EQ(UPDTVersionCheck(&current, nullptr, 0, 0, &code), -1);
    EXPECT_EQ(UPDTVersionCheck(&current, &patch, 0, 0, nullptr), -1);
    EXPECT_TRUE(SyslogContains("bad parameters"));
}

// Parts compare as numbers, so 1.10 is above 1.9. The words rank alpha, beta, rc, then 0, while an
// unknown word such as gamma counts as 0. A missing part is below a 0, but the empty part after a
// trailing dot equals both. So "1.2." equals "1.2" and "1.2.0" although those two differ: the
// result is not a consistent order for sorting.
TEST(VersionStrCompare, ComparesDottedVersions)
{
    const std::string longA = "1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1";  // 31 characters
    struct Case {
        const char *a, *b;
        int result;
    } cases[] = {
        {"1.2", "1.2.0", -1},
        {"1.2.0", "1.2", 1},
        {"1.2", "1.2", 0},
        {"1.10", "1.9", 1},
        {"2.0", "10.0", -1},
        {"10.0", "2.0", 1},
        {"1.2rc", "1.2", 0},  // "2rc" counts as 2, the word is ignored
        {"1.0.alpha", "1.0.beta", -1},
        {"1.0.beta", "1.0.rc", -1},
        {"1.0.RC", "1.0.Alpha", 1},
        {"1.0.rc", "1.0.0", -1},
        {"1.0.gamma", "1.0.0", 0},
        {"", "", 0},
        {"", "1", -1},
        {"1", "", 1},
        {"1.2.", "1.2", 0},
        {"1.2.", "1.2.0", 0},
        {"1.2.1", "1.2.", 1},
        {"1..2", "1.0.2", 0},
        {"99999999999", "2147483647", 0},  // both stop at the largest number
    };
    for (const auto &c : cases)
        EXPECT_EQ(UPDTVersionStrCompare(c.a, c.b), c.result) << '[' << c.a << "] [" << c.b << ']';

    // At most 31 characters count.
    EXPECT_EQ(UPDTVersionStrCompare((longA + ".5").c_str(), (longA + ".6").c_str()), 0);
    // The first 29 characters end in a 1, so the added digit makes the last part 15 against 16.
    // The difference sits at character 30, inside the limit, and must count; in the check above it
    // sits at character 33 and must not.
    EXPECT_EQ(UPDTVersionStrCompare((longA.substr(0, 29) + "5").c_str(), (longA.substr(0, 29) + "6").c_str()), -1);

    // A null string gives 0, the same result as equal versions, so a caller cannot tell the two
    // apart.
    EXPECT_EQ(UPDTVersionStrCompare(nullptr, "1"), 0);
    EXPECT_EQ(UPDTVersionStrCompare("1", nullptr), 0);
}
