// Share deletion against the real share cache, smb.conf writer and hook scripts, on an
// appliance whose "/volume1" is a real ext4 volume, with the real background "rm" behind
// a wrapper that notes what smb.conf said when it ran.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../storage/fs/fs_fixture.h"
#include "../../storage/space/space_fixture.h"
#include "share/share_internal.h"
#include "encrypt_fixture.h"
#include "io_faults.h"
#include "share_fixture.h"
#include "tarv/backup.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/fs.h"
#include "tarv/mresult.h"
#include "tarv/nfs.h"
#include "tarv/service_link.h"
#include "tarv/share.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;
using shares::Has;

namespace {

constexpr char kInfo[] = "/etc/tarvinfo.conf";
// The system's own rm is kept here, outside the path that the wrapper takes over, so that the
// wrapper has something to hand its arguments to.
constexpr char kRealRm[] = "/usr/local/libexec/rm.real";

// Writes only a path for each share, in the order given. Tests that need another key add it to the
// returned text.
std::string Conf(const std::vector<std::pair<std::string, std::string>> &shares)
{
    std::string conf = "[global]\n\tworkgroup=WG\n";
    for (const auto &[name, path] : shares)
        conf += "[" + name + "]\n\tpath=" + path + "\n";
    return conf;
}

// A key of "/etc/tarvinfo.conf" as written ("" for an empty value), "<absent>" without it.
std::string InfoValue(const char *key)
{
    // The newline put in front lets a key on the first line match as well. As the search text
    // begins with a newline, a key matches only at the start of a line and not inside a longer
    // key.
    const std::string text = "\n" + ReadFile(kInfo);
    const std::string start = "\n" + std::string(key) + "=\"";
    // The search runs from the end, so of two lines with the same key the last one counts.
    const size_t at = text.rfind(start);
    if (at == std::string::npos)
        return "<absent>";
    const size_t from = at + start.size();
    return text.substr(from, text.find('"', from) - from);
}

// Any failure of the lookup gives false, not only a share that is missing.
bool InCache(const char *name)
{
    shares::ShareOwner s;
    return TARVShareGet(name, &s.p) == 0;
}

// The environment a hook script saw, "<none>" for a run that did not happen.
std::map<std::string, std::string> HookEnv(const std::string &phase)
{
    std::map<std::string, std::string> env;
    // The phase is the script's own first argument, dashes included, so "--pre" reads
    // "/tmp/hook--pre".
    const std::string file = "/tmp/hook" + phase;
    if (!Exists(file))
        return env;
    const std::string text = ReadFile(file);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        // Split at the first "=", so a value may contain further ones. Lines without "=" are
        // passed over. Reading an absent name from the map gives "", so an unset variable and an
        // empty one look alike to the tests.
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            env[line.substr(0, eq)] = line.substr(eq + 1);
        at = end + 1;
    }
    return env;
}

// Owns a multi-result record of the size the call asks for.
struct Results {
    // The call gets the address of p and may put another record there, so the destructor frees the
    // one that p holds at the end. One Results can serve several calls in a row; Codes() then
    // shows the entries of the latest.
    TLIBMRESULT *p = TLIBCMResultAlloc();
    ~Results() { TLIBCMResultFree(p); }
    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (uint32_t i = 0; p != nullptr && i < p->nItems; ++i)
            codes.push_back(p->coreError[i]);
        return codes;
    }
};

int Delete(const std::vector<const char *> &names, int cleanData, Results *out)
{
    return TARVShareDelete(names.data(), static_cast<int>(names.size()), cleanData, &out->p);
}

// The entries of "/volume1/@tmp" whose names begin with prefix.
std::vector<std::string> Parked(const std::string &prefix)
{
    // A staging folder that does not exist gives no output and so an empty list. An empty prefix
    // matches each name; names that begin with a dot are not listed by ls.
    std::vector<std::string> found;
    const tarvtest::RunResult r = tarvtest::Run({"/bin/ls", "-1", "/volume1/@tmp"});
    for (size_t at = 0; at < r.out.size();) {
        size_t end = r.out.find('\n', at);
        if (end == std::string::npos)
            end = r.out.size();
        const std::string name = r.out.substr(at, end - at);
        if (!name.empty() && name.compare(0, prefix.size(), prefix) == 0)
            found.push_back(name);
        at = end + 1;
    }
    return found;
}

// Each test gets a freshly made volume with five shares, a hook script that dumps its environment,
// and an rm that really removes but first copies smb.conf. Together they let a test check the
// order of events: hooks before and after, smb.conf written, and only then the data removed.
class ShareDelete : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        Base();
        spacetest::AddArray("md11", 1, {"sda3", "sdb3"});
        spacetest::WriteMap(spacetest::RaidVolume(11, 1));
        volume1_ = std::make_unique<fstest::Volume>("ext4", "/volume1");
        // Each file's text names its own folder, so a test can tell that data put back has
        // returned to the right path.
        for (const char *d : {"/volume1/a", "/volume1/b", "/volume1/docs", "/volume1/public", "/volume1/photo"}) {
            tarvtest::MakeDirs(d);
            WriteFile(std::string(d) + "/file.txt", std::string("data of ") + d);
        }
        Shares(kShares);
        WriteFile(kInfo, "defshare=\"public\"\n");
        tarvtest::MakeDirs("/usr/libexec/share_delete");
        // The script answers the question for its version at once, without a note. In other runs
        // it writes its whole environment to a file named after its first argument, and a later
        // run of the same phase overwrites it.
        WriteFile("/usr/libexec/share_delete/note",
                  "#!/bin/sh\n"
                  "if [ \"$1\" = --sdk-mod-ver ]; then echo 2.0; exit 0; fi\n"
                  "/usr/bin/env > /tmp/hook$1\n",
                  0755);
        // The real rm, behind a wrapper that keeps smb.conf as it stood at each call. After
        // the first test of the process "/usr/bin/rm" is that wrapper: copied over the real
        // one, it would call itself for ever.
        tarvtest::MakeDirs("/usr/local/libexec");
        if (!Exists(kRealRm)) {
            const std::string rm = ReadFile("/usr/bin/rm");
            // The four bytes are the start of an ELF program; a script in its place would be a
            // wrapper. The literal is split in two because "E" is a hex digit and would otherwise
            // be read as part of the "\x7f" escape.
            ASSERT_EQ(rm.compare(0, 4, "\x7f" "ELF"), 0) << "/usr/bin/rm is a stand-in already";
            WriteFile(kRealRm, rm, 0755);
        }
        // What an earlier test of the same process left: the calls it made, what its hooks
        // and its removals noted.
        tarvtest::StandInCallsForget();
        for (const auto &entry : std::filesystem::directory_iterator("/tmp")) {
            const std::string name = entry.path().filename();
            for (const char *prefix : {"hook--", "rm-saw-", "rm-list-"}) {
                if (name.rfind(prefix, 0) == 0)
                    std::filesystem::remove(entry.path());
            }
        }
        rm_ = tarvtest::InstallStandIn("/bin/rm");
        // The copy is made before the exec, so it shows smb.conf as it was when the removal began.
        // $i numbers the calls, and tests use it to match a copy with its entry in Calls().
        rm_.Script("cp /usr/tarv/etc/smb.conf \"/tmp/rm-saw-$i.conf\"\nexec " + std::string(kRealRm) + " \"$@\"");
    }
    void TearDown() override
    {
        // Done here as well as at the start of a test's own steps, because a failed ASSERT would
        // otherwise leave the replaced record step in force for the next test.
        tarv::share::SetShareDeleteRecordForTests(nullptr);
        volume1_.reset();
        SpaceAppliance::TearDown();
    }

    // The cache is removed before smb.conf is written, so the next open has to build it from the
    // new list. The extra defaults are added behind the common ones.
    static void Shares(const std::vector<std::pair<std::string, std::string>> &list,
                       const std::string &defaults = "")
    {
        ::unlink(TARV_SHARE_DB_PATH);
        shares::Write(Conf(list), std::string(disktest::kDefaults) + "supportphoto=\"yes\"\n" + defaults);
    }

    // The calls of the background removal (those with "-rf"), after waiting for the
    // given number of them to have ended.
    std::vector<tarvtest::StandInCall> Removals(size_t expected)
    {
        std::vector<tarvtest::StandInCall> calls;
        // 200 rounds of 50 ms give the background removal about ten seconds.
        for (int tries = 0; tries < 200; ++tries) {
            calls.clear();
            for (const auto &c : rm_.Calls()) {
                if (c.argv.size() > 1 && c.argv[1] == "-rf")
                    calls.push_back(c);
            }
            // A call is noted before the real rm runs, so its mere presence does not mean that it
            // is over. The folders it was given, from argv[2] on, must be gone too.
            bool ended = calls.size() >= expected;
            for (const auto &c : calls) {
                for (size_t k = 2; k < c.argv.size(); ++k)
                    ended = ended && !Exists(c.argv[k]);
            }
            // More calls than expected do not end the wait early. The loop then runs out and
            // returns them all, and the caller's check of the size fails.
            if (ended && calls.size() == expected)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return calls;
    }

    static inline const std::vector<std::pair<std::string, std::string>> kShares = {
        {"a", "/volume1/a"}, {"b", "/volume1/b"}, {"docs", "/volume1/docs"},
        {"public", "/volume1/public"}, {"photo", "/volume1/photo"},
    };

    std::unique_ptr<fstest::Volume> volume1_;
    tarvtest::StandIn rm_{""};
};

TEST_F(ShareDelete, DeletesTheFoundSharesAndRemovesTheirDataOnceSmbConfForgotThem)
{
    Results res;
    TLIBCErrSetCode(0);
    // One missing name among shares that were deleted does not fail the call. The caller finds it
    // by its position in the result record, here the second entry.
    ASSERT_EQ(Delete({"a", "missing", "b"}, 1, &res), 0);
    EXPECT_EQ(res.Codes(), (std::vector<int>{0, TLIB_ERR_SHARE_NOT_FOUND, 0}));

    // Both folders went to the volume's staging folder and one "rm -rf" removed them.
    const std::vector<tarvtest::StandInCall> removals = Removals(1);
    ASSERT_EQ(removals.size(), 1u);
    const std::vector<std::string> &argv = removals[0].argv;
    // Four arguments are the program, "-rf" and one folder for each of the two shares, in the
    // order of the call.
    ASSERT_EQ(argv.size(), 4u);
    const std::string now = std::to_string(time(nullptr));
    for (size_t k = 2; k < 4; ++k) {
        const std::string prefix = k == 2 ? "/volume1/@tmp/a." : "/volume1/@tmp/b.";
        EXPECT_EQ(argv[k].compare(0, prefix.size(), prefix), 0) << argv[k];
        // A parked folder is called after its share, a dot and a time in seconds. The current time
        // was read after the delete, so the suffix can be equal to it or lower, not higher.
        EXPECT_LE(std::stoll(argv[k].substr(prefix.size())), std::stoll(now)) << argv[k];
        EXPECT_FALSE(Exists(argv[k])) << argv[k];
    }
    EXPECT_FALSE(Exists("/volume1/a"));
    EXPECT_FALSE(Exists("/volume1/b"));
    EXPECT_TRUE(Exists("/volume1/docs/file.txt"));

    // The removal started only once smb.conf no longer named them.
    const std::vector<tarvtest::StandInCall> calls = rm_.Calls();
    // The copies of smb.conf are numbered over all calls of rm, not only those with "-rf", so the
    // removal's place in the full list is needed to find its copy.
    size_t k = 0;
    while (k < calls.size() && calls[k].argv != argv)
        ++k;
    ASSERT_LT(k, calls.size());
    const std::string saw = ReadFile("/tmp/rm-saw-" + std::to_string(k) + ".conf");
    EXPECT_TRUE(Has(saw, "[docs]")) << saw;
    EXPECT_FALSE(Has(saw, "[a]"));
    EXPECT_FALSE(Has(saw, "[b]"));
    // testparm reads the file as Samba does, so this shows that the rewritten file still parses,
    // beyond the plain text search above.
    const tarvtest::RunResult parm = tarvtest::Run({"/usr/bin/testparm", "-s", shares::kSmbConf});
    EXPECT_EQ(parm.status, 0) << parm.err;
    EXPECT_FALSE(Has(parm.out, "[a]")) << parm.out;
    EXPECT_FALSE(Has(parm.out, "[b]")) << parm.out;
    EXPECT_TRUE(Has(parm.out, "[docs]")) << parm.out << parm.err;
    EXPECT_FALSE(InCache("a"));
    EXPECT_FALSE(InCache("b"));

    // The scripts saw every name, numbered in the call's order, before and after.
    for (const char *phase : {"--pre", "--post"}) {
        std::map<std::string, std::string> env = HookEnv(phase);
        EXPECT_EQ(env["NITEMS"], "3") << phase;
        EXPECT_EQ(env["CLEAN_DATA"], "1") << phase;
        EXPECT_EQ(env["SHARE_NAME_1"], "a") << phase;
        EXPECT_EQ(env["SHARE_NAME_2"], "missing") << phase;
        EXPECT_EQ(env["SHARE_NAME_3"], "b") << phase;
        EXPECT_EQ(env["SHARE_PATH_1"], "/volume1/a") << phase;
        // A name without a share has no path to hand over, yet it keeps its number, so the
        // scripts' numbering agrees with the caller's list.
        EXPECT_EQ(env["SHARE_PATH_2"], "") << phase;
        EXPECT_EQ(env["SHARE_STATUS_3"], "normal") << phase;
        EXPECT_EQ(env["SHARE_OP_RESULT_2"], "0x1400") << phase;
        EXPECT_EQ(env["RESULT"], "0") << phase;
    }
    // Before the delete an entry that was found stands at a failure code, and it turns to 0x0000
    // once its share is gone. The missing one has its own code, 0x1400, in both phases.
    EXPECT_EQ(HookEnv("--pre")["SHARE_OP_RESULT_1"], "0x2A00");
    EXPECT_EQ(HookEnv("--post")["SHARE_OP_RESULT_1"], "0x0000");
}

TEST_F(ShareDelete, WithoutCleanDataTheFoldersStay)
{
    Results res;
    ASSERT_EQ(Delete({"a", "b"}, 0, &res), 0);
    EXPECT_EQ(res.Codes(), (std::vector<int>{0, 0}));
    EXPECT_FALSE(InCache("a"));
    EXPECT_FALSE(Has(ReadFile(shares::kSmbConf), "[b]"));
    EXPECT_EQ(ReadFile("/volume1/a/file.txt"), "data of /volume1/a");
    EXPECT_EQ(ReadFile("/volume1/b/file.txt"), "data of /volume1/b");
    // Nothing was parked, so even the staging folder has no entry.
    EXPECT_EQ(Parked(""), std::vector<std::string>{});
    EXPECT_EQ(HookEnv("--post")["CLEAN_DATA"], "0");
    // Any value but 1 keeps the data.
    ASSERT_EQ(Delete({"docs"}, 2, &res), 0);
    EXPECT_EQ(ReadFile("/volume1/docs/file.txt"), "data of /volume1/docs");
}

// The shared lock that cannot be let go once the records are read goes with its file: the
// delete goes on.
TEST_F(ShareDelete, AReadLockThatCannotBeLetGoDoesNotStopTheDelete)
{
    Results res;
    {
        tarvtest::IoFault fault(tarvtest::IoCall::kUnlock, "/tmp/lock/lock_smb", 1);
        // The data is kept here so that the outcome depends on the lock alone.
        ASSERT_EQ(Delete({"public"}, 0, &res), 0);
        // Proves that the fault really struck; otherwise the test would pass without having tried
        // the case.
        EXPECT_EQ(fault.Hits(), 1);
    }
    EXPECT_EQ(res.Codes(), std::vector<int>{0});
    EXPECT_FALSE(InCache("public"));
    EXPECT_EQ(HookEnv("--post")["SHARE_NAME_1"], "public");
    EXPECT_EQ(HookEnv("--post")["RESULT"], "0");
}

TEST_F(ShareDelete, NothingToDeleteRunsNoHook)
{
    Results res;
    // All names missing: each entry holds why, and the scripts never hear of it.
    TLIBCErrSetCode(0);
    // An empty name and a null one are told apart from a name that is merely not found. As no
    // entry leads to a share, the call fails as a whole, and it reports the not-found error even
    // though two entries hold another.
    EXPECT_EQ(Delete({"missing", "", nullptr, "gone"}, 1, &res), -1);
    EXPECT_EQ(res.Codes(), (std::vector<int>{TLIB_ERR_SHARE_NOT_FOUND, TLIB_ERR_BAD_PARAMETER,
                                             TLIB_ERR_BAD_PARAMETER, TLIB_ERR_SHARE_NOT_FOUND}));
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_NOT_FOUND);
    EXPECT_FALSE(Exists("/tmp/hook--pre"));
    EXPECT_FALSE(Exists("/tmp/hook--post"));

    // An empty list is done at once.
    const char *empty[1] = {nullptr};
    // The count decides: with 0 the call succeeds, and the null entry in the list does no harm.
    EXPECT_EQ(TARVShareDelete(empty, 0, 1, &res.p), 0);
    EXPECT_FALSE(Exists("/tmp/hook--pre"));

    const char *one[] = {"a"};
    // The address is valid but there is no record behind it. The call does not make one itself; it
    // refuses.
    TLIBMRESULT *none = nullptr;
    const struct {
        const char *what;
        const char *const *names;
        int count;
        TLIBMRESULT **ppResult;
    } bad[] = {
        {"no names", nullptr, 1, &res.p},
        {"a negative count", one, -1, &res.p},
        {"no result address", one, 1, nullptr},
        {"no result record", one, 1, &none},
    };
    for (const auto &c : bad) {
        // Cleared in each round, so that the code read afterwards comes from this call and not
        // from the round before.
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVShareDelete(c.names, c.count, 1, c.ppResult), -1) << c.what;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER) << c.what;
    }
    EXPECT_TRUE(InCache("a"));
    EXPECT_FALSE(Exists("/tmp/hook--pre"));
    EXPECT_TRUE(rm_.Calls().empty());

    // The scripts' variables need a whole record.
    TARVSHAREDELPLUGIN hook{};
    // A record that is not marked as initialised is refused, and so is a null one.
    EXPECT_EQ(ShareDeletePluginArgSet(TARV_PLUGIN_ACTION_PRE, &hook), -1);
    EXPECT_EQ(ShareDeletePluginArgSet(TARV_PLUGIN_ACTION_PRE, nullptr), -1);
    // Now the record claims to be initialised while the rest of it is still zero, which must be
    // refused as well.
    hook.plugin.blInit = 1;
    TLIBCErrSetCode(0);
    EXPECT_EQ(ShareDeletePluginArgSet(TARV_PLUGIN_ACTION_PRE, &hook), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// Runs one delete for each setting that can name a share. Each row brings its own defaults and
// settings, may prepare tools or files, and then checks that the reference is gone and that
// settings naming other shares are untouched.
TEST_F(ShareDelete, DeletedShareLeavesNoSettingThatNamesIt)
{
    // Two sections, so that the check can tell the removal of one section from the loss of the
    // whole map.
    const std::string usbMap = "[usb1]\n\tpath=/volumeUSB1/usbshare1\n[keep]\n\tpath=/volumeUSB2/usbshare1\n";
    const struct {
        const char *what;
        const char *share;
        // Extra lines that switch on the feature whose setting the row is about.
        std::string defaults;
        // Added behind the "defshare" line that the rows have in common.
        std::string info;
        // May be null for rows that need nothing but their settings; check is called without such
        // a test.
        std::function<void()> before;
        std::function<void()> check;
    } cases[] = {
        {"the Time Machine share", "docs", "", "runafp=\"yes\"\ntime_machine_share=\"docs\"\n",
         [] { tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S99avahi.sh"); },
         [] { EXPECT_EQ(InfoValue("time_machine_share"), ""); }},
        {"the NFS rule", "docs", "supportNFS=\"yes\"\n", "",
         [] {
             WriteFile(NFS_EXPORT_LIB, ReadFile(std::string(TARV_SHIM_DIR) + "/libshim_exportent_standin.so"), 0755);
             // Two exports in one file: the rule of the deleted share must go while the other
             // stays with its client.
             WriteFile(NFS_EXPORTS_FILE, "\n/volume1/docs\t10.0.0.1(rw,sync,no_wdelay,no_root_squash,"
                                         "insecure_locks,sec=sys,anonuid=1025,anongid=100)\n"
                                         "/volume1/public\t10.0.0.2(ro,sync,no_wdelay,root_squash,"
                                         "insecure_locks,sec=sys,anonuid=1025,anongid=100)");
         },
         [] {
             const std::string exports = ReadFile(NFS_EXPORTS_FILE);
             EXPECT_FALSE(Has(exports, "/volume1/docs")) << exports;
             EXPECT_TRUE(Has(exports, "/volume1/public\t10.0.0.2(")) << exports;
         }},
        {"share-to-share sync", "docs", "support_s2s=\"yes\"\n", "",
         [] { tarvtest::InstallStandIn(TARV_S2S_RM_WATCHED_SHARE); },
         [] {
             // One command line in the list also means that the tool ran just once for the share.
             EXPECT_EQ(tarvtest::StandIn(TARV_S2S_RM_WATCHED_SHARE).CommandLines(),
                       std::vector<std::string>{"docs /volume1/docs 0 1"});
         }},
        {"the anonymous FTP root in another case", "docs", "",
         "ftpanonymousroot=\"DOCS\"\nftpanonymouschroot=\"yes\"\n", nullptr,
         [] {
             // "DOCS" names the share "docs", as the comparison ignores case. With the root
             // emptied, the chroot switch that depended on it goes to "no".
             EXPECT_EQ(InfoValue("ftpanonymousroot"), "");
             EXPECT_EQ(InfoValue("ftpanonymouschroot"), "no");
         }},
        {"another anonymous FTP root", "docs", "", "ftpanonymousroot=\"public\"\nftpanonymouschroot=\"yes\"\n",
         nullptr,
         [] {
             // The root is another share, so neither of the two keys may change.
             EXPECT_EQ(InfoValue("ftpanonymousroot"), "public");
             EXPECT_EQ(InfoValue("ftpanonymouschroot"), "yes");
         }},
        {"the share map section of a USB share", "usb1", "", "",
         [&] { WriteFile("/usr/tarv/etc/share_right.map", usbMap); },
         [] {
             const std::string map = ReadFile("/usr/tarv/etc/share_right.map");
             EXPECT_FALSE(Has(map, "[usb1]")) << map;
             EXPECT_TRUE(Has(map, "[keep]")) << map;
         }},
        {"the USB-copy destination", "docs", "usbcopy=\"yes\"\n", "usbcopyfolder=\"docs\"\n", nullptr,
         [] { EXPECT_EQ(InfoValue("usbcopyfolder"), "public"); }},
        {"the USB-copy destination that was the default", "public", "usbcopy=\"yes\"\n",
         "usbcopyfolder=\"public\"\n", nullptr, [] { EXPECT_EQ(InfoValue("usbcopyfolder"), ""); }},
        {"the SD-copy destination", "docs", "sdcopy=\"yes\"\n", "sdcopyfolder=\"docs\"\n", nullptr,
         [] { EXPECT_EQ(InfoValue("sdcopyfolder"), "public"); }},
        {"the service link", "photo", "", "",
         [] { ASSERT_EQ(TARVServiceLinkSet(2, "/volume1/photo"), 0); },
         [] {
             struct stat st{};
             // lstat sees the link itself. stat would follow it, and would also fail for a link
             // that is still there but leads nowhere.
             EXPECT_NE(lstat("/var/services/photo", &st), 0);
         }},
        {"the camera recordings' events", "camwatch", "supportcamwatch=\"yes\"\n", "",
         [] { tarvtest::InstallStandIn("/usr/tarv/bin/cwevent"); },
         [] {
             // Started in the background.
             const tarvtest::StandIn cwevent("/usr/tarv/bin/cwevent");
             // Waits up to five seconds, 100 times 50 ms, for the first call.
             for (int tries = 0; tries < 100 && cwevent.Calls().empty(); ++tries)
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
             EXPECT_EQ(cwevent.CommandLines(), std::vector<std::string>{"-b"});
         }},
    };
    std::vector<std::pair<std::string, std::string>> list = kShares;
    // These two shares exist in smb.conf only and SetUp makes no folders for them. That is enough
    // here, because the deletes below leave the data alone.
    list.emplace_back("usb1", "/volumeUSB1/usbshare1");
    list.emplace_back("camwatch", "/volume1/camwatch");
    for (const auto &c : cases) {
        // The full list is written again for each row, since the row before has deleted one of the
        // shares.
        Shares(list, c.defaults);
        // The default share is what a copy destination falls back to. With "docs" deleted the
        // destination becomes "public"; with "public" itself deleted nothing is left to fall back
        // to and it becomes empty.
        WriteFile(kInfo, "defshare=\"public\"\n" + c.info);
        if (c.before)
            c.before();
        Results res;
        ASSERT_EQ(Delete({c.share}, 0, &res), 0) << c.what;
        EXPECT_EQ(res.Codes(), std::vector<int>{0}) << c.what;
        EXPECT_FALSE(InCache(c.share)) << c.what;
        c.check();
        // A share that the row does not touch must still be in the cache.
        EXPECT_TRUE(InCache(std::string(c.share) == "a" ? "b" : "a")) << c.what;
    }
}

TEST_F(ShareDelete, MountInsideTheFolderKeepsTheShareWhenItsDataWouldGo)
{
    const tarvtest::StandIn tarvmount = tarvtest::InstallStandIn(FS_TARVMOUNT_TOOL);
    Shares(kShares, "usbcopy=\"yes\"\n");
    WriteFile(kInfo, "defshare=\"public\"\nusbcopyfolder=\"docs\"\n");
    // A second file system of 8 MiB inside the share's folder. As a local it is destroyed before
    // TearDown, which matters because the outer volume cannot be unmounted while another one is
    // mounted within it.
    auto inner = std::make_unique<fstest::Volume>("ext4", "/volume1/docs/disk", 0, 8 * fstest::kMiB);
    WriteFile("/volume1/docs/disk/inside.txt", "mounted data");

    Results res;
    TLIBCErrSetCode(0);
    // With cleanData set, the folder would have to be moved and removed together with what is
    // mounted in it, so the delete is refused for this share and the call has nothing to show for
    // it.
    EXPECT_EQ(Delete({"docs"}, 1, &res), -1);
    EXPECT_EQ(res.Codes(), std::vector<int>{TLIB_ERR_SHARE_MOUNTED});
    // ext4 is none of the released types: the release asked nothing of the tool.
    EXPECT_TRUE(tarvmount.Calls().empty());
    EXPECT_TRUE(InCache("docs"));
    EXPECT_TRUE(Has(ReadFile(shares::kSmbConf), "[docs]"));
    EXPECT_EQ(ReadFile("/volume1/docs/disk/inside.txt"), "mounted data");
    EXPECT_EQ(ReadFile("/volume1/docs/file.txt"), "data of /volume1/docs");
    // The refusal leaves no parked folder behind.
    EXPECT_EQ(Parked("docs"), std::vector<std::string>{});
    // The hook after the delete runs for a failed call too and gets both the entry's code and the
    // call's result.
    EXPECT_EQ(HookEnv("--post")["SHARE_OP_RESULT_1"], "0x2C00");
    EXPECT_EQ(HookEnv("--post")["RESULT"], "-1");
    // The copy destination still names a share that exists.
    EXPECT_EQ(InfoValue("usbcopyfolder"), "docs");

    // Without its data the share goes and the mount stays as it is.
    ASSERT_EQ(Delete({"docs"}, 0, &res), 0);
    EXPECT_EQ(res.Codes(), std::vector<int>{0});
    EXPECT_FALSE(InCache("docs"));
    EXPECT_EQ(TARVFSHasMountPoint("/volume1/docs/disk"), 1);
    EXPECT_EQ(ReadFile("/volume1/docs/disk/inside.txt"), "mounted data");
    EXPECT_TRUE(tarvmount.Calls().empty());
    EXPECT_EQ(InfoValue("usbcopyfolder"), "public");
}

TEST_F(ShareDelete, EncryptedShareLosesItsKeysAndItsEncryptedData)
{
    const enctest::Tools tools = enctest::Install();
    std::string conf = Conf(kShares);
    const std::string docs = "[docs]\n\tpath=/volume1/docs\n";
    // The share becomes an encrypted one by a single key added to its section; the other shares
    // keep theirs as they were.
    conf.replace(conf.find(docs), docs.size(), docs + "\tencryption=yes\n");
    ::unlink(TARV_SHARE_DB_PATH);
    shares::Write(conf, std::string(disktest::kDefaults) + "supportphoto=\"yes\"\n");
    tarvtest::MakeDirs("/usr/tarv/etc/.encrypt", 0700);
    WriteFile("/usr/tarv/etc/.encrypt/docs", "key", 0600);
    // A second key file of the same share, with a suffix after "@". Both must go, while the key of
    // "other" stays.
    WriteFile("/usr/tarv/etc/.encrypt/docs@1700000000", "key", 0600);
    WriteFile("/usr/tarv/etc/.encrypt/other", "key", 0600);
    // Mounted: the encryption folder seen at the share path.
    tarvtest::MakeDirs("/volume1/@docs@");
    WriteFile("/volume1/@docs@/secret.bin", "encrypted");
    // The bind mount makes the encrypted folder appear at the share's path, which the delete takes
    // for a mounted share: its status in the hook is "decrypt".
    ASSERT_EQ(mount("/volume1/@docs@", "/volume1/docs", nullptr, MS_BIND, nullptr), 0);
    // This wrapper also lists the first folder it is asked to remove. Once the rm is through, that
    // list is the only evidence of what the folder held.
    rm_.Script("cp /usr/tarv/etc/smb.conf \"/tmp/rm-saw-$i.conf\"\n"
               "/bin/ls \"$2\" > \"/tmp/rm-list-$i.txt\" 2>&1\n"
               "exec " + std::string(kRealRm) + " \"$@\"");

    Results res;
    ASSERT_EQ(Delete({"docs"}, 1, &res), 0) << std::hex << TLIBCErrGet();
    EXPECT_EQ(res.Codes(), std::vector<int>{0});
    EXPECT_EQ(HookEnv("--pre")["SHARE_STATUS_1"], "decrypt");
    EXPECT_FALSE(Exists("/usr/tarv/etc/.encrypt/docs"));
    EXPECT_FALSE(Exists("/usr/tarv/etc/.encrypt/docs@1700000000"));
    EXPECT_TRUE(Exists("/usr/tarv/etc/.encrypt/other"));
    // The share path must be unmounted by the delete, or the folder could not be moved away.
    EXPECT_EQ(TARVFSHasMountPoint("/volume1/docs"), 0);
    EXPECT_FALSE(InCache("docs"));

    // The encrypted folder, moved onto the share path, is what was parked and removed.
    const std::vector<tarvtest::StandInCall> removals = Removals(2);
    ASSERT_EQ(removals.size(), 2u);
    const std::vector<tarvtest::StandInCall> calls = rm_.Calls();
    size_t k = 0;
    // The copies and listings are numbered over all calls, so the second removal is looked up by
    // its arguments to get its number.
    while (k < calls.size() && calls[k].argv != removals[1].argv)
        ++k;
    ASSERT_LT(k, calls.size());
    ASSERT_EQ(removals[1].argv.size(), 3u);
    EXPECT_EQ(removals[1].argv[2].compare(0, 19, "/volume1/@tmp/docs."), 0) << removals[1].argv[2];
    // Only the file from the encrypted folder is listed. The "file.txt" that SetUp put into the
    // plain folder is not there, so the parked folder is the encrypted one.
    EXPECT_EQ(ReadFile("/tmp/rm-list-" + std::to_string(k) + ".txt"), "secret.bin\n");
    EXPECT_FALSE(Has(ReadFile("/tmp/rm-saw-" + std::to_string(k) + ".conf"), "[docs]"));
    EXPECT_FALSE(Exists("/volume1/docs"));
    EXPECT_FALSE(Exists("/volume1/@docs@"));
    EXPECT_FALSE(Exists(removals[1].argv[2]));
    EXPECT_EQ(ReadFile("/volume1/a/file.txt"), "data of /volume1/a");
}

// Fails for "a" alone and passes other names on to the real delete, so that one call has a share
// that goes and one that stays.
int FailForA(TARVSHAREDB *db, const char *name)
{
    if (std::string(name) == "a") {
        TLIBC_ERR_SET(TLIB_ERR_DB_DELETE);
        return -1;
    }
    return TARVShareDBDelete(db, name);
}

TEST_F(ShareDelete, RecordThatStaysKeepsItsData)
{
    tarv::share::SetShareDeleteRecordForTests(FailForA);
    Results res;
    // One share deleted is enough for the call to succeed; the failure of "a" shows only in its
    // entry.
    ASSERT_EQ(Delete({"a", "b"}, 1, &res), 0);
    EXPECT_EQ(res.Codes(), (std::vector<int>{TLIB_ERR_DB_DELETE, 0}));
    // a is still served, with its data back at its path; only b's is removed.
    EXPECT_TRUE(InCache("a"));
    EXPECT_TRUE(Has(ReadFile(shares::kSmbConf), "[a]"));
    EXPECT_EQ(ReadFile("/volume1/a/file.txt"), "data of /volume1/a");
    const std::vector<tarvtest::StandInCall> removals = Removals(1);
    ASSERT_EQ(removals.size(), 1u);
    ASSERT_EQ(removals[0].argv.size(), 3u);
    EXPECT_EQ(removals[0].argv[2].compare(0, 16, "/volume1/@tmp/b."), 0) << removals[0].argv[2];
    // The folder of "a" had to leave the staging folder again, because its share is still there
    // and needs its data.
    EXPECT_EQ(Parked("a"), std::vector<std::string>{});
    EXPECT_FALSE(Exists("/volume1/b"));

    // When no record goes, nothing is removed at all.
    ASSERT_EQ(Delete({"a"}, 1, &res), -1);
    EXPECT_EQ(res.Codes(), std::vector<int>{TLIB_ERR_DB_DELETE});
    EXPECT_EQ(ReadFile("/volume1/a/file.txt"), "data of /volume1/a");
    EXPECT_EQ(Parked("a"), std::vector<std::string>{});
    // The count runs from SetUp, so this is still the removal of "b"; the second delete has added
    // none.
    EXPECT_EQ(Removals(1).size(), 1u);
}

TEST_F(ShareDelete, SmbConfThatCannotBeWrittenKeepsEveryShare)
{
    ASSERT_EQ(mount("/usr/tarv/etc", "/usr/tarv/etc", nullptr, MS_BIND, nullptr), 0);
    // Two steps are needed because the first bind mount ignores the read-only flag; only a remount
    // applies it. The limit then holds for this path alone, and the rest of the system stays
    // writable.
    ASSERT_EQ(mount(nullptr, "/usr/tarv/etc", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    const std::string conf = ReadFile(shares::kSmbConf);

    Results res;
    EXPECT_EQ(Delete({"a", "missing", "b"}, 1, &res), -1);
    // Undone before the checks, so that a failing one cannot leave the folder read-only for later
    // tests. MNT_DETACH works even while a file in it is still open.
    umount2("/usr/tarv/etc", MNT_DETACH);
    // When smb.conf cannot be written, the entries all get the same code, the missing name's
    // included, because nothing of the call took effect.
    EXPECT_EQ(res.Codes(), (std::vector<int>{0x2A00, 0x2A00, 0x2A00}));
    EXPECT_EQ(ReadFile(shares::kSmbConf), conf);
    EXPECT_TRUE(InCache("a"));
    EXPECT_TRUE(InCache("b"));
    // The folders are back at their paths with their content: parking is undone when the shares
    // cannot be taken out of smb.conf.
    EXPECT_EQ(ReadFile("/volume1/a/file.txt"), "data of /volume1/a");
    EXPECT_EQ(ReadFile("/volume1/b/file.txt"), "data of /volume1/b");
    // Only the metadata folder that parking made beside the parked folders stays.
    EXPECT_EQ(Parked(""), std::vector<std::string>{"@eaDir"});
    // The removal waits for smb.conf to be written, so rm must not have been called at all.
    EXPECT_TRUE(rm_.Calls().empty());
    EXPECT_EQ(HookEnv("--post")["SHARE_OP_RESULT_3"], "0x2A00");
    EXPECT_EQ(HookEnv("--post")["RESULT"], "-1");

    // The kept shares delete as usual once smb.conf can be written.
    ASSERT_EQ(Delete({"a", "b"}, 1, &res), 0);
    EXPECT_EQ(Removals(1).size(), 1u);
    EXPECT_FALSE(Exists("/volume1/a"));
}

}  // namespace
