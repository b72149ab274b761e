// Mounting, locking and removing encrypted shares on a real ext4 "/volume1", with the real
// share cache, smb.conf writer and hook scripts, and the stand-in eCryptfs tools (the
// mount tool bind-mounts the encryption folder on the share path).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <dirent.h>
#include <ftw.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../storage/fs/fs_fixture.h"
#include "../../storage/space/space_fixture.h"
#include "encrypt_fixture.h"
#include "share_fixture.h"
#include "tarv/copy.h"
#include "tarv/error.h"
#include "tarv/log.h"
#include "tarv/nfs.h"
#include "tarv/share.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;
using shares::Has;
using shares::Section;

namespace {

// Checks that the encryption actions and the share change keep the mount, the folders, the key
// files, the stored record, smb.conf and the hook calls in step, on success and after failures.
// SetUp leaves "docs" locked with its key stored as a hash, and "plain" unencrypted; MountedDocs
// rebuilds a mounted "docs" for loops that use it up. Tests script a tool to fail or to do
// nothing, call Act or TARVShareSet, and then read the state back from disk. In the status, 0x2
// under the mask 0x3 means encrypted and mounted, and 0x3 means encrypted and locked.
constexpr char kPass[] = "s3cret-Phrase";
constexpr char kDocs[] = "/volume1/docs";
constexpr char kLower[] = "/volume1/@docs@";
constexpr char kDocsKey[] = "/usr/tarv/etc/.encrypt/docs";
constexpr char kHookCalls[] = "/tmp/enc-hook.calls";

// The spaces around the path make it match a whole field of the mount table, so "/volume1/docs" is
// not found in a line for a longer name that begins the same way.
bool IsMountPoint(const std::string &path)
{
    const std::string table = ReadFile("/proc/self/mounts");
    return Has(table, " " + path + " ");
}

// A missing file gives no lines, so a test can compare the hook record even when no hook ran. Text
// ending in a newline gives no empty last entry: "a\nb\n" moves at from 0 to 2 to 4 and yields two
// lines.
std::vector<std::string> Lines(const char *file)
{
    std::vector<std::string> lines;
    const std::string text = Exists(file) ? ReadFile(file) : "";
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        // When the last line has no newline, end is npos, and the huge length makes substr take
        // the rest of the text; the next step then ends the loop.
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The names come in the order the folder is read, without sorting. A folder that cannot be opened
// gives an empty list, the same as one without a match.
std::vector<std::string> Entries(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0)
                out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

// The local log daemon's socket: records wait in its backlog until Records reads them.
class EventLog {
public:
    EventLog()
    {
        tarvtest::MakeDirs("/usr/tarv/tarvsdk/texts/enu");
        // The event texts that the log fills in: @1 stands for the argument, so the tests can look
        // for whole sentences and not just for event numbers.
        WriteFile("/usr/tarv/tarvsdk/texts/enu/events",
                  "[11100000]\n11100A04=Share @1 held files and was moved\n"
                  "[11800000]\n11800D14=Folder name too long: @1\n11800D15=File name too long: @1\n");
        tarvtest::MakeDirs("/var/run");
        // bind fails when the socket's path already exists, so one left by an earlier instance has
        // to go first.
        unlink(TARV_LOG_SOCKET);
        // The non-blocking flag lets accept return -1 once no connection waits, which is how
        // Records ends. On a blocking socket it would wait there for ever.
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, TARV_LOG_SOCKET);
        bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        listen(fd_, 16);
    }
    ~EventLog() { close(fd_); }
    std::string Records()
    {
        std::string all;
        // A connection can complete while it is still in the backlog, so the library can write and
        // close before the test accepts. Each accepted socket is then read to its end and closed
        // by the loop's last clause. Records taken once are not returned again.
        for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0; close(c)) {
            char buf[2048];
            for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;)
                all.append(buf, static_cast<size_t>(n));
        }
        return all;
    }

private:
    int fd_ = -1;
};

class ShareEncryption : public spacetest::SpaceAppliance {
protected:
    // The array and the space map are written before the volume is mounted and the folders are
    // made on it. The encryption=show line is what makes "docs" a locked encrypted share in the
    // tests.
    void SetUp() override
    {
        Base();
        spacetest::AddArray("md11", 1, {"sda3", "sdb3"});
        spacetest::WriteMap(spacetest::RaidVolume(11, 1));
        volume1_ = std::make_unique<fstest::Volume>("ext4", "/volume1");
        tarvtest::MakeDirs(kDocs);
        tarvtest::MakeDirs(kLower);
        tarvtest::MakeDirs("/volume1/plain");
        shares::Write("[global]\n\tworkgroup=WG\n"
                      "[docs]\n\tpath=/volume1/docs\n\tbrowseable=yes\n\tencryption=show\n\tlenEncKey=32\n"
                      "[plain]\n\tpath=/volume1/plain\n",
                      std::string(disktest::kDefaults) + "supportphoto=\"yes\"\n");
        tarvtest::MakeDirs("/usr/libexec/share_encryption_action");
        // The hook answers the version question and otherwise adds one line with its stage,
        // action, share, path and result. The tests compare that file to check the order of the
        // hooks and the result they were told.
        WriteFile("/usr/libexec/share_encryption_action/note",
                  "#!/bin/sh\n"
                  "if [ \"$1\" = --sdk-mod-ver ]; then echo 2.0; exit 0; fi\n"
                  "echo \"$1 $ENC_ACTION $SHARE_NAME $SHARE_PATH $RESULT\" >> /tmp/enc-hook.calls\n",
                  0755);
        tarvtest::MakeDirs("/usr/tarv/etc/.encrypt", 0700);
        // The key file holds the hash of the phrase, not the phrase itself, and is wrapped with
        // the hash of the share name. Source 3, the default of Act, expects this form.
        enctest::WriteKeyFile(kDocsKey, enctest::Hash(kPass), enctest::Hash("docs"));
        tools_ = enctest::Install();
    }
    void TearDown() override
    {
        // The bind mount on the share path keeps the volume busy, so it is detached before the
        // volume is released. If nothing is mounted there the call just fails, and the result is
        // ignored.
        umount2(kDocs, MNT_DETACH);
        volume1_.reset();
        SpaceAppliance::TearDown();
    }
    // A share that cannot be read gives 0xFFFFFFFF. Masked with 0x3 that equals the locked state,
    // so a test for a missing share has to compare the whole value; masked with 0xB it gives 0xB,
    // which no expected state here equals.
    static uint32_t Status(const char *name)
    {
        shares::ShareOwner s;
        return TARVShareGet(name, &s.p) == 0 ? s.p->status : 0xFFFFFFFFu;
    }
    // Runs one action on "docs". With no record passed, the library works on the stored share and
    // stores its new state; with one, the new state goes into that record and storing it is left
    // to the caller.
    static int Act(int action, int source = 3, const char *pass = kPass, TARVSHARE *share = nullptr, int lenKey = 32)
    {
        TARVSHAREENCINFO req = enctest::Request("docs", source, pass);
        req.pShare = share;
        req.lenKey = static_cast<int16_t>(lenKey);
        return TARVShareEncryptionAction(action, &req);
    }
    // Adds up the calls of the five tools that mounting and locking may use, so that an unchanged
    // total shows that a repeated action did nothing. The rewrap and notify tools are not counted.
    int ToolCalls() const
    {
        size_t n = 0;
        for (const auto *t : {&tools_.mount, &tools_.umount, &tools_.keyctl, &tools_.unwrap, &tools_.wrap})
            n += t->Calls().size();
        return static_cast<int>(n);
    }

    // "/volume2" on a second array, for moves to another volume.
    static std::unique_ptr<fstest::Volume> SecondVolume(uint64_t size = 32 * fstest::kMiB)
    {
        // The map is written with both volumes in it, because the first one has to stay known
        // while the second is added. The caller must keep the returned pointer for as long as the
        // test uses "/volume2".
        spacetest::AddArray("md12", 1, {"sdc3", "sdd3"});
        spacetest::WriteMap(spacetest::RaidVolume(11, 1) + spacetest::RaidVolume(12, 2));
        return std::make_unique<fstest::Volume>("ext4", "/volume2", 0, size);
    }

    // NFS on, with an export rule for the folder.
    static void NfsRuleFor(const std::string &path)
    {
        shares::WriteDefaults(std::string(disktest::kDefaults) + "supportphoto=\"yes\"\nsupportNFS=\"yes\"\n");
        WriteFile(NFS_EXPORT_LIB, ReadFile(std::string(TARV_SHIM_DIR) + "/libshim_exportent_standin.so"), 0755);
        // The rule starts with a newline because Exported looks for the path between a newline and
        // a tab. That match keeps a longer path with the same beginning from counting.
        WriteFile("/etc/exports", "\n" + path + "\th(rw,sync,no_wdelay,no_root_squash,insecure_locks,sec=sys)");
    }
    // Whether "/etc/exports" has a rule for the folder.
    static bool Exported(const std::string &path) { return Has(ReadFile("/etc/exports"), "\n" + path + "\t"); }

    // A copy of a record under another name and path, which stay the caller's strings.
    static TARVSHARE Moved(const TARVSHARE &from, std::string &name, std::string &path)
    {
        // The copy is shallow: pointers other than the name and path still lead into the source
        // record, so both that record and the two strings must outlive the result.
        TARVSHARE to = from;
        to.szName = name.data();
        to.szPath = path.data();
        return to;
    }

    // "docs" mounted again from the start, with its data; with keyStored it mounts by itself
    // (bit 0x4) and its key file holds its key.
    void MountedDocs(bool keyStored)
    {
        // Earlier cases may have left a share mounted at one of these places. The mounts go first,
        // because a folder that is a mount point cannot be removed.
        for (const char *p : {kDocs, "/volume1/files", "/volume2/files"})
            umount2(p, MNT_DETACH);
        tarvtest::Run({"/bin/rm", "-rf", kDocs, kLower, "/volume1/files", "/volume1/@files@", "/volume1/sub",
                       "/volume1/@tmp", "/volume2/files", "/volume2/@files@", "/volume2/@tmp"});
        // The shell is needed here to expand the pattern to the key files and backups; the removal
        // above names its paths in full and runs without one.
        tarvtest::Run({"/bin/sh", "-c", "rm -f /usr/tarv/etc/.encrypt/*"});
        tarvtest::MakeDirs(kDocs);
        tarvtest::MakeDirs(kLower);
        shares::Write(std::string("[global]\n\tworkgroup=WG\n[docs]\n\tpath=/volume1/docs\n\tbrowseable=yes\n"
                                  "\tencryption=show\n\tlenEncKey=32\n") +
                          (keyStored ? "\tautodecrypt=yes\n" : "") + "[plain]\n\tpath=/volume1/plain\n",
                      std::string(disktest::kDefaults) + "supportphoto=\"yes\"\n");
        // A key that can mount the share unattended has to be the phrase itself. The hashed form
        // can confirm a phrase that somebody types but cannot give it back.
        enctest::WriteKeyFile(kDocsKey, keyStored ? kPass : enctest::Hash(kPass), enctest::Hash("docs"));
        tools_ = enctest::Install();
        ASSERT_EQ(Act(TARV_SHARE_ENC_ACTION_MOUNT, keyStored ? TARV_SHARE_ENC_KEYSRC_PASSPHRASE : 3), 0)
            << std::hex << TLIBCErrGet();
        WriteFile(std::string(kDocs) + "/report.txt", "data");
        // Mounting has already used the tools and run the hooks. New tools and an empty hook
        // record let a test count just the calls of the change it makes.
        tools_ = enctest::Install();
        unlink(kHookCalls);
    }

    // Held by pointer so that TearDown can end the volume at a chosen moment, after the bind mount
    // on it and before the base fixture is taken down.
    std::unique_ptr<fstest::Volume> volume1_;
    enctest::Tools tools_ = enctest::Install();
};

TEST_F(ShareEncryption, MountAndLockMoveTheShareBetweenItsStates)
{
    ASSERT_EQ(Act(TARV_SHARE_ENC_ACTION_MOUNT), 0) << std::hex << TLIBCErrGet();
    ASSERT_EQ(tools_.mount.Calls().size(), 1u);
    const auto call = tools_.mount.Calls()[0];
    // The options tell the mount tool to read the phrase from descriptor 0, and the input below
    // holds it. The argument list is compared as a whole, which also shows that the phrase is not
    // in it.
    EXPECT_EQ(call.argv, (std::vector<std::string>{enctest::kMount, kLower, kDocs, "-o",
                                                   "key=passphrase:passphrase_passwd_fd=0,ecryptfs_cipher=aes,"
                                                   "ecryptfs_key_bytes=32,ecryptfs_passthrough=n,no_sig_cache,"
                                                   "ecryptfs_enable_filename_crypto=y"}));
    EXPECT_EQ(call.input, std::string("passphrase_passwd=") + kPass + "\n");
    for (const auto &e : call.env)
        EXPECT_FALSE(Has(e, kPass)) << e;
    EXPECT_TRUE(IsMountPoint(kDocs));
    WriteFile(std::string(kDocs) + "/report.txt", "data");
    EXPECT_EQ(ReadFile(std::string(kLower) + "/report.txt"), "data");
    EXPECT_EQ(Status("docs") & 0x3, 0x2u);
    EXPECT_TRUE(Has(Section("docs"), "\tbrowseable=yes\n\tencryption=yes\n")) << Section("docs");

    ASSERT_EQ(Act(TARV_SHARE_ENC_ACTION_LOCK), 0) << std::hex << TLIBCErrGet();
    EXPECT_EQ(tools_.umount.CommandLines(), std::vector<std::string>{"-fk /volume1/docs"});
    EXPECT_EQ(tools_.keyctl.CommandLines(), std::vector<std::string>{"clear @u"});
    EXPECT_FALSE(IsMountPoint(kDocs));
    // Once unmounted, the empty share folder is removed too. The data is then reachable only in
    // the encryption folder, and the share goes from browseable=yes to browseable=no.
    EXPECT_FALSE(Exists(kDocs));
    EXPECT_EQ(ReadFile(std::string(kLower) + "/report.txt"), "data");
    EXPECT_EQ(Status("docs") & 0x3, 0x3u);
    EXPECT_TRUE(Has(Section("docs"), "\tbrowseable=no\n\tencryption=show\n")) << Section("docs");
    // Mounting runs the hooks with the action "decrypt" and locking with "encrypt". Each action
    // has a --pre and a --post call, and the last number is the result.
    EXPECT_EQ(Lines(kHookCalls), (std::vector<std::string>{
                                     "--pre decrypt docs /volume1/docs 0", "--post decrypt docs /volume1/docs 0",
                                     "--pre encrypt docs /volume1/docs 0", "--post encrypt docs /volume1/docs 0"}));
    for (const auto &line : tarvtest::SyslogMessages())
        EXPECT_FALSE(Has(line, kPass)) << line;

    // Already locked: nothing runs. Mounted again, a second mount runs nothing either.
    const int before = ToolCalls();
    EXPECT_EQ(Act(TARV_SHARE_ENC_ACTION_LOCK), 0);
    EXPECT_EQ(ToolCalls(), before);
    ASSERT_EQ(Act(TARV_SHARE_ENC_ACTION_MOUNT), 0);
    const int mounted = ToolCalls();
    EXPECT_EQ(Act(TARV_SHARE_ENC_ACTION_MOUNT), 0);
    EXPECT_EQ(ToolCalls(), mounted);
    EXPECT_EQ(Status("docs") & 0x3, 0x2u);
}

TEST_F(ShareEncryption, KeyLengthOtherThan16MountsAs32)
{
    const struct {
        int given;
        int mounted;
    } cases[] = {{16, 16}, {0, 32}, {24, 32}, {32, 32}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        tools_ = enctest::Install();
        // With its own record the test gets the new key length and state in that record, while the
        // stored share stays locked throughout.
        TARVSHARE share = shares::Template("docs", kDocs);
        share.status = 0x3;
        ASSERT_EQ(Act(TARV_SHARE_ENC_ACTION_MOUNT, 3, kPass, &share, c.given), 0);
        EXPECT_EQ(share.lenEncKey, c.mounted);
        EXPECT_EQ(share.status & 0x3, 0x2u);
        ASSERT_EQ(tools_.mount.Calls().size(), 1u);
        // The option string follows "-o" in the argument list. The comma on either side makes the
        // number match in full. A given length of 24 has to show as 32 both here and in the
        // record.
        EXPECT_TRUE(Has(tools_.mount.Calls()[0].argv[4], ",ecryptfs_key_bytes=" + std::to_string(c.mounted) + ","));
        ASSERT_EQ(Act(TARV_SHARE_ENC_ACTION_LOCK, 3, kPass, &share), 0);
        EXPECT_EQ(share.status & 0x3, 0x3u);
        // A record the caller holds is the caller's to store.
        EXPECT_EQ(Status("docs") & 0x3, 0x3u);
    }
}

TEST_F(ShareEncryption, FailedMountLeavesTheShareLocked)
{
    const std::string before = ReadFile(shares::kSmbConf);
    // The mounts column shows how far each case gets: a wrong phrase is stopped before the mount
    // tool, a failing tool has been called once, and a share that cannot be stored was mounted
    // once and has to be unmounted again.
    const struct {
        const char *what;
        const char *pass;
        int mountStatus;
        int err;
        size_t mounts;
        bool storeFails;  // smb.conf cannot be written
    } cases[] = {
        {"mount tool fails", kPass, 1, TLIB_ERR_EXEC, 1, false},
        {"wrong pass phrase", "wrong", 0, TLIB_ERR_ENC_KEY_MISMATCH, 0, false},
        {"the mounted share cannot be stored", kPass, 0, 0, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tools_ = enctest::Install();
        if (c.mountStatus != 0)
            tools_.mount.Answer("", c.mountStatus);
        if (c.storeFails) {
            // Making a folder read-only this way takes two calls: the first bind mount makes it a
            // mount of its own, and the remount then sets the flag on that mount alone. smb.conf
            // can still be read but not replaced.
            ASSERT_EQ(mount("/usr/tarv/etc", "/usr/tarv/etc", nullptr, MS_BIND, nullptr), 0);
            ASSERT_EQ(mount(nullptr, "/usr/tarv/etc", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
        }
        unlink(kHookCalls);
        EXPECT_EQ(Act(TARV_SHARE_ENC_ACTION_MOUNT, 3, c.pass), -1);
        // The read-only mount is lifted before the checks that follow. No error code is compared
        // for this case; its 0 in the table is just a filler.
        if (c.storeFails)
            umount2("/usr/tarv/etc", MNT_DETACH);
        else
            EXPECT_EQ(TLIBCErrGet(), c.err);
        EXPECT_FALSE(IsMountPoint(kDocs));
        EXPECT_EQ(tools_.mount.Calls().size(), c.mounts);
        EXPECT_EQ(Status("docs") & 0x3, 0x3u);
        EXPECT_EQ(ReadFile(shares::kSmbConf), before);
        // The --post hook runs although the mount failed, and its result is -1, so a script that
        // prepared something in --pre still hears how the action ended.
        EXPECT_EQ(Lines(kHookCalls), (std::vector<std::string>{"--pre decrypt docs /volume1/docs 0",
                                                               "--post decrypt docs /volume1/docs -1"}));
    }
}

TEST_F(ShareEncryption, UnmountThatLeavesTheMountDoesNotLock)
{
    ASSERT_EQ(Act(TARV_SHARE_ENC_ACTION_MOUNT), 0);
    WriteFile(std::string(kDocs) + "/report.txt", "data");
    // The tool now reports success but unmounts nothing. The lock has to look at the mount itself
    // and not trust the exit status, or it would mark a share as locked whose data is still open.
    tools_.umount.Answer("", 0);
    EXPECT_EQ(Act(TARV_SHARE_ENC_ACTION_LOCK), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_MOUNTED);
    // The keys are cleared after the unmount has been confirmed, so this failure stops before the
    // keyctl tool is run.
    EXPECT_TRUE(tools_.keyctl.Calls().empty());
    EXPECT_EQ(Status("docs") & 0x3, 0x2u);
    EXPECT_TRUE(Has(Section("docs"), "\tencryption=yes\n")) << Section("docs");

    // The removals of a decryption or a deletion stop there too: the data seen through
    // the mount stays.
    for (int action : {TARV_SHARE_ENC_ACTION_DECRYPT_CLEAN, TARV_SHARE_ENC_ACTION_DELETE_CLEAN}) {
        SCOPED_TRACE(action);
        TARVSHARE share = shares::Template("docs", kDocs);
        // The record says encrypted and mounted. If a removal went on, it would delete through the
        // live mount, so the file is checked on both sides of it as well as the key.
        share.status = 0x2;
        EXPECT_EQ(Act(action, 3, kPass, &share), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_MOUNTED);
        EXPECT_EQ(ReadFile(std::string(kDocs) + "/report.txt"), "data");
        EXPECT_EQ(ReadFile(std::string(kLower) + "/report.txt"), "data");
        EXPECT_TRUE(Exists(kDocsKey));
    }
}

TEST_F(ShareEncryption, FolderThatStillHoldsFilesAfterTheLockMovesAside)
{
    EventLog events;
    ASSERT_EQ(Act(TARV_SHARE_ENC_ACTION_MOUNT), 0);
    // Something writes into the plain folder once the mount is gone.
    tools_.umount.Script(std::string("[ \"$1\" = -fk ] && shift\n") + enctest::kRealUmount +
                         " \"$@\" || exit 1\necho left > \"$1/left.txt\"\nexit 0");
    ASSERT_EQ(Act(TARV_SHARE_ENC_ACTION_LOCK), 0);
    EXPECT_FALSE(Exists(kDocs));
    // A folder that is not empty is renamed and kept, not deleted. The new name is the share name,
    // an underscore and six more characters, which gives 11 for "docs".
    const auto moved = Entries("/volume1", "docs_");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].size(), std::string("docs_XXXXXX").size());
    EXPECT_EQ(ReadFile("/volume1/" + moved[0] + "/left.txt"), "left\n");
    // The log names the folder and the unique name it gets on its volume.
    const auto messages = tarvtest::SyslogMessages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string &m) {
        return m.ends_with(" rename /volume1/docs to " + moved[0]);
    }));
    EXPECT_TRUE(Has(events.Records(), "Share docs held files and was moved"));
    EXPECT_EQ(tools_.notify.CommandLines(), std::vector<std::string>{
                                                "@administrators syschecker:title syschecker:service_link_invalid docs"});
    EXPECT_EQ(Status("docs") & 0x3, 0x3u);

    // An empty folder simply goes, and a missing one is fine.
    tarvtest::MakeDirs("/volume1/empty");
    // The first call removes the empty folder and the second finds nothing there; both succeed.
    // The notify count stays at 1, the call made by the lock above.
    EXPECT_EQ(ShareEncryptMountPathClean("/volume1/empty", "empty"), 0);
    EXPECT_FALSE(Exists("/volume1/empty"));
    EXPECT_EQ(ShareEncryptMountPathClean("/volume1/empty", "empty"), 0);
    EXPECT_EQ(tools_.notify.Calls().size(), 1u);
    EXPECT_EQ(Entries("/volume1", "empty_").size(), 0u);
}

TEST_F(ShareEncryption, RemovalsAfterDecryptionAndForDeletion)
{
    // The first two rows expect the same result from both actions. The third leaves a file in the
    // plain folder after the unmount, so that folder has to be moved away before the encryption
    // folder can take its path.
    const struct {
        int action;
        bool plainLeft;  // a file left in the plain folder after the unmount
    } cases[] = {
        {TARV_SHARE_ENC_ACTION_DECRYPT_CLEAN, false},
        {TARV_SHARE_ENC_ACTION_DELETE_CLEAN, false},
        {TARV_SHARE_ENC_ACTION_DELETE_CLEAN, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.action) + (c.plainLeft ? " with a left file" : ""));
        tools_ = enctest::Install();
        // The case before has consumed the folders and the key, so they are made again. The backup
        // differs from the share name in case and must go with the key, while the key named
        // "other" belongs to no share here and must stay.
        tarvtest::MakeDirs(kDocs);
        tarvtest::MakeDirs(kLower);
        enctest::WriteKeyFile(kDocsKey, enctest::Hash(kPass), enctest::Hash("docs"));
        WriteFile("/usr/tarv/etc/.encrypt/Docs@1700000000", ReadFile(kDocsKey), 0600);
        WriteFile("/usr/tarv/etc/.encrypt/other", "k", 0600);
        TARVSHARE share = shares::Template("docs", kDocs);
        share.status = 0x3;
        ASSERT_EQ(Act(TARV_SHARE_ENC_ACTION_MOUNT, 3, kPass, &share), 0);
        WriteFile(std::string(kDocs) + "/report.txt", "data");
        if (c.plainLeft)
            tools_.umount.Script(std::string("[ \"$1\" = -fk ] && shift\n") + enctest::kRealUmount +
                                 " \"$@\" || exit 1\necho left > \"$1/left.txt\"\nexit 0");
        ASSERT_EQ(Act(c.action, 3, kPass, &share), 0) << std::hex << TLIBCErrGet();
        EXPECT_FALSE(IsMountPoint(kDocs));
        EXPECT_EQ(share.status & 0x3, 0x3u);
        EXPECT_FALSE(Exists(kDocsKey));
        EXPECT_FALSE(Exists("/usr/tarv/etc/.encrypt/Docs@1700000000"));
        EXPECT_TRUE(Exists("/usr/tarv/etc/.encrypt/other"));
        // The encryption folder now stands at the share path, for the staged data to
        // replace it.
        EXPECT_FALSE(Exists(kLower));
        EXPECT_EQ(ReadFile(std::string(kDocs) + "/report.txt"), "data");
        EXPECT_FALSE(Exists(std::string(kDocs) + "/left.txt"));
        // What was written into the plain folder is never deleted, not even for a deletion.
        const auto moved = Entries("/volume1", "docs_");
        ASSERT_EQ(moved.size(), c.plainLeft ? 1u : 0u);
        if (c.plainLeft) {
            EXPECT_EQ(ReadFile("/volume1/" + moved[0] + "/left.txt"), "left\n");
        }
        // The data now lies in a plain folder at the share path. It is removed together with the
        // folders moved aside, so that the next case mounts on an empty folder and counts just its
        // own leftovers.
        tarvtest::RemoveAll(kDocs);
        for (const auto &m : moved)
            tarvtest::RemoveAll("/volume1/" + m);
    }
}

// The unique name is made and logged before the folder's volume is looked up: a folder on
// no volume logs both lines and stays where it is.
TEST(ShareEncryptMountPathClean, NamesTheMoveBeforeLookingUpTheVolume)
{
    WriteFile("/tmp/held/file", "data");
    tarvtest::SyslogClear();
    EXPECT_EQ(ShareEncryptMountPathClean("/tmp/held", "held"), -1);
    EXPECT_EQ(ReadFile("/tmp/held/file"), "data");
    const auto messages = tarvtest::SyslogMessages();
    // Finding the line also gives the unique name, which exists only in the log, since the folder
    // itself is never renamed in this test.
    const auto rename = std::find_if(messages.begin(), messages.end(), [](const std::string &m) {
        return m.find(" rename /tmp/held to held_") != std::string::npos;
    });
    ASSERT_NE(rename, messages.end());
    // The name begins four characters after the start of " to ". The character check below starts
    // at position 5, just past "held_", so the underscore of the prefix is not tested against
    // letters and digits.
    const std::string unique = rename->substr(rename->find(" to ") + 4);
    EXPECT_EQ(unique.size(), std::string("held_XXXXXX").size()) << unique;
    EXPECT_EQ(unique.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 5),
              std::string::npos)
        << unique;
    // The search starts at the rename line and not at the beginning of the log, so finding the
    // second message also proves the order of the two.
    const auto volume = std::find_if(rename, messages.end(), [](const std::string &m) {
        return m.find("failed to get volId from /tmp/held") != std::string::npos;
    });
    EXPECT_NE(volume, messages.end());
}

TEST(ShareEncryptNameLength, NamesOfMoreThan142BytesStopTheWalk)
{
    const std::string root = "/tmp/tree";
    const std::string ok(142, 'a');
    const std::string tooLong(143, 'b');
    // The limit is 142 bytes for one name, not for the path. The walk ends with 1 at the first
    // longer name, and the event tells whether it was a file or a folder.
    const struct {
        const char *what;
        std::string file;  // below root
        int rc;
        const char *event;
    } cases[] = {
        {"142 bytes", "sub/" + ok, 0, nullptr},
        {"a file of 143", "sub/" + tooLong, 1, "File name too long: /tmp/tree/sub/"},
        {"a folder of 143", tooLong + "/x", 1, "Folder name too long: /tmp/tree/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(root);
        WriteFile(root + "/" + c.file, "x");
        // A link in the share is not followed out of it.
        tarvtest::MakeDirs("/tmp/outside/" + tooLong);
        symlink("/tmp/outside", (root + "/link").c_str());
        EventLog events;
        TLIBCErrSetCode(0);
        // FTW_ACTIONRETVAL makes the return value of the callback steer the walk, so a 1 stops it
        // and becomes the result of nftw. FTW_PHYS keeps the walk from following symbolic links.
        EXPECT_EQ(nftw(root.c_str(), ShareEncryptNameLengthCheck, 20, FTW_ACTIONRETVAL | FTW_PHYS), c.rc);
        EXPECT_EQ(TLIBCErrGet(), c.rc == 0 ? 0 : TLIB_ERR_NAME_TOO_LONG);
        const std::string records = events.Records();
        if (c.event == nullptr) {
            EXPECT_EQ(records, "");
        } else {
            EXPECT_TRUE(Has(records, c.event)) << records;
        }
    }
}

}  // namespace

// A plain share turned encrypted through the share change: the data lands in the lower
// folder through the mount, the folder set aside for the copy is gone, and the key is
// wrapped again.
TEST_F(ShareEncryption, ShareChangeEncryptsAPlainShare)
{
    const struct {
        const char *name;
        uint32_t extra;
        size_t wraps;  // a share that mounts by itself keeps its key file as it is
    } cases[] = {{"plain", 0, 1}, {"auto", TARV_SHARE_STATUS_AUTODECRYPT, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tools_ = enctest::Install();
        const std::string path = std::string("/volume1/") + c.name;
        const std::string lower = std::string("/volume1/@") + c.name + "@";
        // "plain" is already in smb.conf from SetUp, while "auto" is not and is created as a plain
        // share first. The change below therefore has an existing share to encrypt in both cases.
        if (Status(c.name) == 0xFFFFFFFFu) {
            TARVSHARE create = shares::Template(c.name, path.c_str());
            ASSERT_EQ(TARVShareSet(nullptr, &create, nullptr), 0) << std::hex << TLIBCErrGet();
        }
        enctest::WriteKeyFile(std::string("/usr/tarv/etc/.encrypt/") + c.name, enctest::Hash(kPass),
                              enctest::Hash(c.name));
        // A name of exactly the longest allowed length has to pass the name check and arrive in
        // the encryption folder.
        const std::string longest(142, 'n');
        WriteFile(path + "/report.txt", "data");
        WriteFile(path + "/sub/" + longest, "long name");
        TARVSHARE share = shares::Template(c.name, path.c_str());
        share.status = TARV_SHARE_STATUS_ENCRYPTED | c.extra;
        share.lenEncKey = 16;
        ASSERT_EQ(TARVShareSet(c.name, &share, nullptr), 0) << std::hex << TLIBCErrGet();
        EXPECT_TRUE(IsMountPoint(path));
        EXPECT_EQ(tools_.mount.Calls().size(), 1u);
        EXPECT_EQ(tools_.wrap.Calls().size(), c.wraps);
        EXPECT_EQ(ReadFile(lower + "/report.txt"), "data");
        EXPECT_EQ(ReadFile(lower + "/sub/" + longest), "long name");
        EXPECT_EQ(Entries("/volume1", std::string(c.name) + "_bkp"), std::vector<std::string>{});
        EXPECT_EQ(Status(c.name) & (TARV_SHARE_STATUS_LOCKED | TARV_SHARE_STATUS_ENCRYPTED | TARV_SHARE_STATUS_BLOCKED),
                  static_cast<uint32_t>(TARV_SHARE_STATUS_ENCRYPTED));
        EXPECT_TRUE(Has(Section(c.name), "\tencryption=yes\n")) << Section(c.name);
        // TearDown detaches the mount of "docs" and no other, so a share mounted at another path
        // is unmounted by the test itself before the volume goes.
        umount2(path.c_str(), MNT_DETACH);
    }
}

// An encryption that cannot go on leaves the share exactly as it was: its folder, its
// record and smb.conf, nothing set aside and no encryption folder.
TEST_F(ShareEncryption, ShareChangeThatCannotEncryptLeavesTheShare)
{
    enctest::WriteKeyFile("/usr/tarv/etc/.encrypt/plain", enctest::Hash(kPass), enctest::Hash("plain"));
    WriteFile("/volume1/plain/report.txt", "data");
    tarvtest::MakeDirs("/volume1/plain/mnt");
    tarvtest::MakeDirs("/tmp/elsewhere");
    // smb.conf as the writer gives it, so that a share put back reads byte for byte the same.
    TARVSHAREDB *db = TARVShareDBOpenDefault();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(TARVShareDBDump(db), 0);
    TARVShareDBClose(db);
    // Two causes are found before the mount tool runs and one is the tool itself, which the mounts
    // column shows. Each case undoes its own obstacle, so the next one meets just one reason to
    // fail.
    const struct {
        const char *what;
        std::function<void()> arrange, undo;
        int err;
        size_t mounts;
        const char *event;
    } cases[] = {
        {"a name of 143 bytes", [] { WriteFile("/volume1/plain/" + std::string(143, 'n'), "x"); },
         [] { unlink(("/volume1/plain/" + std::string(143, 'n')).c_str()); }, TLIB_ERR_NAME_TOO_LONG, 0, "File name too long"},
        {"a mount point below", [] { ASSERT_EQ(mount("/tmp/elsewhere", "/volume1/plain/mnt", nullptr, MS_BIND, nullptr), 0); },
         [] { umount2("/volume1/plain/mnt", MNT_DETACH); }, TLIB_ERR_SHARE_PATH, 0, nullptr},
        {"the mount tool fails", [this] { tools_.mount.Answer("", 1); }, [] {}, TLIB_ERR_EXEC, 1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The tools are installed before arrange runs, because the last case scripts the mount
        // tool through tools_ and a later installation would replace that script.
        tools_ = enctest::Install();
        c.arrange();
        const std::string conf = ReadFile(shares::kSmbConf);
        const uint32_t status = Status("plain");
        TARVSHARE share = shares::Template("plain", "/volume1/plain");
        share.status = TARV_SHARE_STATUS_ENCRYPTED;
        // The log socket has to be listening before the change is made, since the record of the
        // long name is sent during the call.
        EventLog events;
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVShareSet("plain", &share, nullptr), -1);
        if (c.event != nullptr) {
            EXPECT_TRUE(Has(events.Records(), c.event));
        }
        EXPECT_EQ(TLIBCErrGet(), c.err);
        EXPECT_EQ(tools_.mount.Calls().size(), c.mounts);
        EXPECT_FALSE(IsMountPoint("/volume1/plain"));
        EXPECT_EQ(ReadFile("/volume1/plain/report.txt"), "data");
        EXPECT_EQ(Entries("/volume1", "plain_bkp"), std::vector<std::string>{});
        EXPECT_FALSE(Exists("/volume1/@plain@"));
        EXPECT_EQ(Status("plain"), status);
        EXPECT_EQ(ReadFile(shares::kSmbConf), conf);
        c.undo();
    }
}

// A plain share whose folder cannot be set aside for its encryption (a full folder holds
// the name) is stored again as it was: neither locked nor marked encrypted.
TEST_F(ShareEncryption, ShareChangeThatCannotSetTheFolderAsideStoresThePlainShareBack)
{
    enctest::WriteKeyFile("/usr/tarv/etc/.encrypt/plain", enctest::Hash(kPass), enctest::Hash("plain"));
    WriteFile("/volume1/plain/report.txt", "data");
    TARVSHAREDB *db = TARVShareDBOpenDefault();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(TARVShareDBDump(db), 0);
    TARVShareDBClose(db);
    const long now = static_cast<long>(time(nullptr));
    // The folder is set aside under the share name, "_bkp" and a time in seconds. Sixty full
    // folders, from the current second to 59 seconds later, take the name whichever of those
    // seconds the call falls in, and a rename onto a full folder fails.
    for (long t = now; t < now + 60; ++t)
        WriteFile("/volume1/plain_bkp" + std::to_string(t) + "/taken", "x");
    tools_ = enctest::Install();
    const std::string conf = ReadFile(shares::kSmbConf);
    const uint32_t status = Status("plain");
    TARVSHARE share = shares::Template("plain", "/volume1/plain");
    share.status = TARV_SHARE_STATUS_ENCRYPTED;
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVShareSet("plain", &share, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_RENAME);
    EXPECT_EQ(tools_.mount.Calls().size(), 0u);
    EXPECT_EQ(ReadFile("/volume1/plain/report.txt"), "data");
    EXPECT_EQ(Status("plain"), status);
    EXPECT_EQ(ReadFile(shares::kSmbConf), conf);
}

// A mounted encrypted share turned plain: its data is copied out through the mount and
// put at the path; the key, its backup and the encryption folder go. An unmount that
// fails stops the decryption before anything encrypted is removed.
TEST_F(ShareEncryption, ShareChangeDecryptsAMountedShare)
{
    // The failing case has to come first: it leaves the share mounted with its data, and the
    // second case then decrypts that same share. The other way round there would be nothing
    // encrypted left to fail on.
    for (const bool unmountFails : {true, false}) {
        SCOPED_TRACE(unmountFails ? "unmount fails" : "decrypted");
        tools_ = enctest::Install();
        // The first pass finds "docs" locked and mounts it; in the second it is still mounted and
        // this is skipped. The comparison with 0xFFFFFFFF is needed because that value also has
        // both low bits set.
        if (Status("docs") != 0xFFFFFFFFu && (Status("docs") & 0x3) == 0x3) {
            ASSERT_EQ(Act(TARV_SHARE_ENC_ACTION_MOUNT), 0) << std::hex << TLIBCErrGet();
        }
        WriteFile(std::string(kDocs) + "/report.txt", "data");
        if (unmountFails)
            tools_.umount.Answer("", 0);
        shares::ShareOwner s;
        ASSERT_EQ(TARVShareGet("docs", &s.p), 0);
        // The record is copied and just its state bits are cleared, so the change asks for a plain
        // share with the same name, path and settings.
        TARVSHARE plain = *s.p;
        plain.status &= ~static_cast<uint32_t>(TARV_SHARE_STATUS_ENCRYPTED | TARV_SHARE_STATUS_LOCKED);
        TLIBCErrSetCode(0);
        if (unmountFails) {
            EXPECT_EQ(TARVShareSet("docs", &plain, nullptr), -1);
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_MOUNTED);
            EXPECT_TRUE(IsMountPoint(kDocs));
            EXPECT_EQ(ReadFile(std::string(kLower) + "/report.txt"), "data");
            EXPECT_TRUE(Exists(kDocsKey));
            EXPECT_EQ(Status("docs") & 0xB, 0x2u);
            // The staged copy of the data is cleared away after the failed unmount. The share is
            // still mounted at its old place, and the encryption folder and the key have not been
            // touched.
            EXPECT_FALSE(Exists("/volume1/@tmp/docs"));
            continue;
        }
        ASSERT_EQ(TARVShareSet("docs", &plain, nullptr), 0) << std::hex << TLIBCErrGet();
        EXPECT_FALSE(IsMountPoint(kDocs));
        EXPECT_EQ(ReadFile(std::string(kDocs) + "/report.txt"), "data");
        EXPECT_FALSE(Exists(kDocsKey));
        EXPECT_EQ(Entries("/usr/tarv/etc/.encrypt", "docs"), std::vector<std::string>{});
        EXPECT_FALSE(Exists(kLower));
        EXPECT_FALSE(Exists("/volume1/@tmp/docs"));
        EXPECT_EQ(Status("docs") & 0xB, 0u);
        EXPECT_FALSE(Has(Section("docs"), "encryption=")) << Section("docs");
    }
}

// A mounted encrypted share that moves is locked, moved as its encryption folder with
// its key, and mounted again at its new place when its key is stored; a share whose key
// only its users know stays locked there.
TEST_F(ShareEncryption, ShareChangeMovesAMountedShare)
{
    const auto volume2 = SecondVolume();
    // The first two rows store the phrase, so the library can mount the share again by itself. The
    // third stores a hash, from which no phrase can be had, and the share has to end up locked at
    // its new path.
    const struct {
        const char *what;
        const char *path, *lower;
        bool keyStored;
    } cases[] = {
        {"on its volume", "/volume1/files", "/volume1/@files@", true},
        {"to another volume", "/volume2/files", "/volume2/@files@", true},
        {"its key not stored", "/volume1/files", "/volume1/@files@", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MountedDocs(c.keyStored);
        NfsRuleFor(kDocs);
        shares::ShareOwner s;
        ASSERT_EQ(TARVShareGet("docs", &s.p), 0);
        ASSERT_EQ(s.p->status & 0x3, 0x2u);
        std::string name = "files", path = c.path;
        TARVSHARE moved = Moved(*s.p, name, path);
        ASSERT_EQ(TARVShareSet("docs", &moved, nullptr), 0) << std::hex << TLIBCErrGet();
        EXPECT_TRUE(Exported(c.path)) << ReadFile("/etc/exports");
        EXPECT_FALSE(Exported(kDocs)) << ReadFile("/etc/exports");
        EXPECT_FALSE(IsMountPoint(kDocs));
        EXPECT_FALSE(Exists(kDocs));
        EXPECT_FALSE(Exists(kLower));
        EXPECT_EQ(ReadFile(std::string(c.lower) + "/report.txt"), "data");
        EXPECT_FALSE(Exists(kDocsKey));
        EXPECT_TRUE(Exists("/usr/tarv/etc/.encrypt/files"));
        // The whole value is compared, so this means that no share of the old name can be read any
        // more; under the mask 0x3 the value would look like a locked share.
        EXPECT_EQ(Status("docs"), 0xFFFFFFFFu);
        const uint32_t state = c.keyStored ? 0x2u : 0x3u;
        EXPECT_EQ(Status("files") & 0xB, state);
        EXPECT_EQ(moved.status & 0x3, state);
        EXPECT_EQ(IsMountPoint(c.path), c.keyStored);
        EXPECT_EQ(tools_.umount.CommandLines(), std::vector<std::string>{"-fk /volume1/docs"});
        // Locking at the old place runs the encrypt hooks under the old name and path. Mounting at
        // the new place adds the decrypt hooks under the new ones, so a script sees the move as
        // two separate actions.
        std::vector<std::string> hooks{"--pre encrypt docs /volume1/docs 0", "--post encrypt docs /volume1/docs 0"};
        if (c.keyStored) {
            hooks.push_back(std::string("--pre decrypt files ") + c.path + " 0");
            hooks.push_back(std::string("--post decrypt files ") + c.path + " 0");
        }
        EXPECT_EQ(Lines(kHookCalls), hooks);
        if (c.keyStored) {
            EXPECT_EQ(ReadFile(std::string(c.path) + "/report.txt"), "data");
            ASSERT_EQ(tools_.mount.Calls().size(), 1u);
            EXPECT_EQ(tools_.mount.Calls()[0].argv[1], c.lower);
            // The request for the move contains no phrase. The one the mount tool receives here
            // was read from the key file.
            EXPECT_EQ(tools_.mount.Calls()[0].input, std::string("passphrase_passwd=") + kPass + "\n");
            EXPECT_TRUE(Has(Section("files"), "\tbrowseable=yes\n\tencryption=yes\n")) << Section("files");
        } else {
            EXPECT_TRUE(tools_.mount.Calls().empty());
            EXPECT_TRUE(Has(Section("files"), "\tencryption=show\n")) << Section("files");
        }
        EXPECT_FALSE(Has(Section("files"), "forbidden")) << Section("files");
    }
}

// A move of a mounted share that fails puts it back mounted where it was; a share whose
// stored key cannot be read is not unmounted at all.
TEST_F(ShareEncryption, ShareChangeThatCannotMoveAMountedShareLeavesItMounted)
{
    // In the first case the share is unmounted, the rename fails, and one mount brings it back. In
    // the second the missing key is noticed before the unmount, so neither tool runs: without the
    // key the share could not be mounted again.
    const struct {
        const char *what;
        bool immutable;  // the encryption folder cannot be renamed
        int err;
        size_t unmounts, mounts;
    } cases[] = {
        {"the folder cannot move", true, TLIB_ERR_RENAME, 1, 1},
        {"the key file is missing", false, TLIB_ERR_ENC_KEY_MISSING, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MountedDocs(true);
        if (c.immutable)
            ASSERT_EQ(tarvtest::Run({"/usr/bin/chattr", "+i", kLower}).status, 0);
        else
            unlink(kDocsKey);
        shares::ShareOwner s;
        ASSERT_EQ(TARVShareGet("docs", &s.p), 0);
        const uint32_t status = s.p->status;
        std::string name = "files", path = "/volume1/files";
        TARVSHARE moved = Moved(*s.p, name, path);
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVShareSet("docs", &moved, nullptr), -1);
        // The flag is taken off before the checks, because an assertion that ends the test would
        // otherwise leave a folder that cannot be deleted. In the second case it was never set and
        // the command changes nothing.
        tarvtest::Run({"/usr/bin/chattr", "-i", kLower});
        EXPECT_EQ(TLIBCErrGet(), c.err);
        EXPECT_EQ(tools_.umount.Calls().size(), c.unmounts);
        EXPECT_EQ(tools_.mount.Calls().size(), c.mounts);
        EXPECT_TRUE(IsMountPoint(kDocs));
        EXPECT_EQ(ReadFile(std::string(kDocs) + "/report.txt"), "data");
        EXPECT_EQ(Status("docs"), status);
        EXPECT_EQ(Status("files"), 0xFFFFFFFFu);
        EXPECT_FALSE(Exists("/volume1/files"));
        EXPECT_FALSE(Has(Section("docs"), "forbidden")) << Section("docs");
    }
}

// A moved share that does not mount at its new place stays there locked: the move is
// stored, and the failure is reported.
TEST_F(ShareEncryption, ShareChangeKeepsAMovedShareLockedWhenItDoesNotMount)
{
    MountedDocs(true);
    // This has to follow MountedDocs, which needs a working mount tool and ends by installing new
    // ones.
    tools_.mount.Answer("", 1);
    shares::ShareOwner s;
    ASSERT_EQ(TARVShareGet("docs", &s.p), 0);
    std::string name = "files", path = "/volume1/files";
    TARVSHARE moved = Moved(*s.p, name, path);
    TLIBCErrSetCode(0);
    // The return value reports the mount that failed, not the move. The checks below find the
    // data, the key and the record under the new name, so a caller must not take -1 as a sign that
    // nothing changed.
    EXPECT_EQ(TARVShareSet("docs", &moved, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_EXEC);
    EXPECT_EQ(tools_.mount.Calls().size(), 1u);
    EXPECT_FALSE(IsMountPoint(kDocs));
    EXPECT_FALSE(IsMountPoint("/volume1/files"));
    EXPECT_EQ(ReadFile("/volume1/@files@/report.txt"), "data");
    EXPECT_TRUE(Exists("/usr/tarv/etc/.encrypt/files"));
    EXPECT_EQ(Status("docs"), 0xFFFFFFFFu);
    EXPECT_EQ(Status("files") & 0xB, 0x3u);
    EXPECT_TRUE(Has(Section("files"), "\tbrowseable=no\n\tencryption=show\n")) << Section("files");
}

// A renamed encrypted share that keeps its folder takes its key file along, so that it
// still mounts by itself under its new name.
TEST_F(ShareEncryption, ShareChangeRenamesTheKeyOfARenamedShare)
{
    MountedDocs(true);
    ASSERT_EQ(Act(TARV_SHARE_ENC_ACTION_LOCK), 0) << std::hex << TLIBCErrGet();
    shares::ShareOwner s;
    ASSERT_EQ(TARVShareGet("docs", &s.p), 0);
    std::string name = "files";
    // The path stays that of "docs", so the encryption folder keeps its old name as well. The key
    // file, in contrast, is found by share name and has to be renamed.
    TARVSHARE renamed = *s.p;
    renamed.szName = name.data();
    ASSERT_EQ(TARVShareSet("docs", &renamed, nullptr), 0) << std::hex << TLIBCErrGet();
    EXPECT_FALSE(Exists(kDocsKey));
    EXPECT_EQ(enctest::KeyText("/usr/tarv/etc/.encrypt/files"), kPass);
    // The mask 0xF takes in bit 0x4 too: the renamed share is encrypted, locked and still marked
    // to mount by itself. The mount below proves it by reading the key under the new name.
    EXPECT_EQ(Status("files") & 0xF, 0x7u);
    TARVSHAREENCINFO req = enctest::Request("files", TARV_SHARE_ENC_KEYSRC_READ);
    ASSERT_EQ(TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_MOUNT, &req), 0) << std::hex << TLIBCErrGet();
    EXPECT_EQ(ReadFile(std::string(kDocs) + "/report.txt"), "data");
}

// A decryption that also moves and renames the share: the plain data goes to the new path
// through its staging folder, and nothing encrypted stays at the old one. When the staged
// copy cannot be put in place after the encrypted data is gone, the copy is kept.
TEST_F(ShareEncryption, ShareChangeDecryptsAndMovesAMountedShare)
{
    const auto volume2 = SecondVolume();
    // In the last row the parent of the new path is made immutable, so the finished copy cannot be
    // moved out of its staging folder. By then the encrypted data is gone, and the staged copy is
    // the only one left.
    const struct {
        const char *what;
        const char *path, *staged;
        bool intoPlaceFails;
    } cases[] = {
        {"on its volume", "/volume1/files", "/volume1/@tmp/files", false},
        {"to another volume", "/volume2/files", "/volume2/@tmp/files", false},
        {"the copy cannot be put in place", "/volume1/sub/files", "/volume1/@tmp/files", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MountedDocs(false);
        if (c.intoPlaceFails) {
            tarvtest::MakeDirs("/volume1/sub");
            ASSERT_EQ(tarvtest::Run({"/usr/bin/chattr", "+i", "/volume1/sub"}).status, 0);
        }
        shares::ShareOwner s;
        ASSERT_EQ(TARVShareGet("docs", &s.p), 0);
        std::string name = "files", path = c.path;
        TARVSHARE plain = Moved(*s.p, name, path);
        plain.status &= ~static_cast<uint32_t>(TARV_SHARE_STATUS_ENCRYPTED | TARV_SHARE_STATUS_LOCKED);
        TLIBCErrSetCode(0);
        // The result is kept and not asserted at once, so that the immutable flag is removed
        // first, whatever the outcome.
        const int rc = TARVShareSet("docs", &plain, nullptr);
        tarvtest::Run({"/usr/bin/chattr", "-i", "/volume1/sub"});
        // These checks hold for all three cases, the failing one included: the decryption is past
        // its point of return, so the old folders and keys are gone and the record already has the
        // new name and no encryption bits.
        EXPECT_FALSE(IsMountPoint(kDocs));
        EXPECT_FALSE(Exists(kDocs));
        EXPECT_FALSE(Exists(kLower));
        EXPECT_EQ(Entries("/usr/tarv/etc/.encrypt", "docs"), std::vector<std::string>{});
        EXPECT_EQ(Entries("/usr/tarv/etc/.encrypt", "files"), std::vector<std::string>{});
        EXPECT_EQ(Status("docs"), 0xFFFFFFFFu);
        EXPECT_EQ(Status("files") & 0xB, 0u);
        if (c.intoPlaceFails) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(ReadFile(std::string(c.staged) + "/report.txt"), "data");
            continue;
        }
        ASSERT_EQ(rc, 0) << std::hex << TLIBCErrGet();
        EXPECT_EQ(ReadFile(std::string(c.path) + "/report.txt"), "data");
        EXPECT_FALSE(Exists(c.staged));
        EXPECT_FALSE(Has(Section("files"), "encryption=")) << Section("files");
        EXPECT_TRUE(Has(Section("files"), std::string("\tpath=") + c.path + "\n")) << Section("files");
    }
}

// A locked share made plain is mounted for its decryption, which needs the key its key
// file holds only when the share mounts by itself; a decryption that fails after the
// mount locks it again.
TEST_F(ShareEncryption, ShareChangeMakesALockedSharePlain)
{
    // A key that is not stored stops the change before any mount, and the share stays locked. With
    // an unmount tool that does nothing, the share cannot be locked again either, so it has to be
    // recorded as mounted, which is what it really is.
    const struct {
        const char *what;
        bool keyStored, unmountFails;
        int err;
        uint32_t state;  // bits 0x3 stored afterwards
    } cases[] = {
        {"its key stored", true, false, 0, 0x0},
        {"its key not stored", false, false, TLIB_ERR_ENC_KEY_MISSING, 0x3},
        {"the unmount fails", true, true, TLIB_ERR_SHARE_MOUNTED, 0x2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MountedDocs(c.keyStored);
        ASSERT_EQ(Act(TARV_SHARE_ENC_ACTION_LOCK), 0) << std::hex << TLIBCErrGet();
        // Preparing the locked share has already used the mount and unmount tools. New ones leave
        // just the calls of the decryption to be counted.
        tools_ = enctest::Install();
        if (c.unmountFails)
            tools_.umount.Answer("", 0);
        shares::ShareOwner s;
        ASSERT_EQ(TARVShareGet("docs", &s.p), 0);
        TARVSHARE plain = *s.p;
        // Bit 0x4 is cleared along with the two encryption bits, since a plain share has no key to
        // mount itself with.
        plain.status &= ~static_cast<uint32_t>(0x7);
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVShareSet("docs", &plain, nullptr), c.err == 0 ? 0 : -1);
        if (c.err != 0) {
            EXPECT_EQ(TLIBCErrGet(), c.err);
        }
        EXPECT_EQ(Status("docs") & 0xB, c.state);
        EXPECT_EQ(tools_.mount.Calls().size(), c.keyStored ? 1u : 0u);
        // The mount table has to agree with the stored state: mounted exactly when 0x2 is stored,
        // and not mounted for a plain or a locked share.
        EXPECT_EQ(IsMountPoint(kDocs), c.state == 0x2);
        EXPECT_FALSE(Exists("/volume1/@tmp/docs"));
        if (c.err == 0) {
            EXPECT_EQ(ReadFile(std::string(kDocs) + "/report.txt"), "data");
            EXPECT_FALSE(Exists(kLower));
            EXPECT_EQ(Entries("/usr/tarv/etc/.encrypt", "docs"), std::vector<std::string>{});
        } else {
            EXPECT_EQ(ReadFile(std::string(kLower) + "/report.txt"), "data");
            EXPECT_TRUE(Exists(kDocsKey));
        }
        umount2(kDocs, MNT_DETACH);
    }
}

// A plain share stored as locked is encrypted and then locked: its data lives only in
// the encryption folder, and nothing is mounted.
TEST_F(ShareEncryption, ShareChangeStoresAPlainShareAsLocked)
{
    enctest::WriteKeyFile("/usr/tarv/etc/.encrypt/plain", enctest::Hash(kPass), enctest::Hash("plain"));
    WriteFile("/volume1/plain/report.txt", "data");
    TARVSHARE share = shares::Template("plain", "/volume1/plain");
    // Asking for both bits on a plain share takes one mount to copy the data into the encryption
    // folder and one unmount to lock it, which the two tool checks at the end confirm.
    share.status = TARV_SHARE_STATUS_ENCRYPTED | TARV_SHARE_STATUS_LOCKED;
    ASSERT_EQ(TARVShareSet("plain", &share, nullptr), 0) << std::hex << TLIBCErrGet();
    EXPECT_FALSE(IsMountPoint("/volume1/plain"));
    EXPECT_FALSE(Exists("/volume1/plain"));
    EXPECT_EQ(ReadFile("/volume1/@plain@/report.txt"), "data");
    EXPECT_EQ(Entries("/volume1", "plain_bkp"), std::vector<std::string>{});
    EXPECT_EQ(Status("plain") & 0xB, 0x3u);
    EXPECT_EQ(share.status & 0x3, 0x3u);
    EXPECT_TRUE(Has(Section("plain"), "\tencryption=show\n")) << Section("plain");
    EXPECT_EQ(tools_.mount.Calls().size(), 1u);
    EXPECT_EQ(tools_.umount.CommandLines(), std::vector<std::string>{"-fk /volume1/plain"});
}

// A locked encrypted share that moves and is renamed on its volume takes its encryption
// folder and its key along; a rename of the folder that fails leaves everything as it was.
TEST_F(ShareEncryption, ShareChangeMovesALockedShareOnItsVolume)
{
    WriteFile(std::string(kLower) + "/x", "encrypted");
    // The failing case runs first because it must leave the share as it was, and the successful
    // one then moves that same share.
    for (const bool immutable : {true, false}) {
        SCOPED_TRACE(immutable ? "folder immutable" : "moved");
        tools_ = enctest::Install();
        if (immutable) {
            ASSERT_EQ(tarvtest::Run({"/usr/bin/chattr", "+i", kLower}).status, 0);
        }
        const std::string conf = ReadFile(shares::kSmbConf);
        shares::ShareOwner s;
        ASSERT_EQ(TARVShareGet("docs", &s.p), 0);
        ASSERT_EQ(s.p->status & 0x3, 0x3u);
        std::string name = "files", path = "/volume1/files";
        TARVSHARE moved = Moved(*s.p, name, path);
        TLIBCErrSetCode(0);
        if (immutable) {
            EXPECT_EQ(TARVShareSet("docs", &moved, nullptr), -1);
            tarvtest::Run({"/usr/bin/chattr", "-i", kLower});
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_RENAME);
            EXPECT_EQ(ReadFile(std::string(kLower) + "/x"), "encrypted");
            EXPECT_TRUE(Exists(kDocsKey));
            EXPECT_EQ(Status("docs") & 0xB, 0x3u);
            EXPECT_EQ(Status("files"), 0xFFFFFFFFu);
            // No rewrap has been tried: the key is changed after the folder has moved, so a failed
            // rename leaves a key that still fits the old name.
            EXPECT_TRUE(tools_.rewrap.Calls().empty());
            continue;
        }
        ASSERT_EQ(TARVShareSet("docs", &moved, nullptr), 0) << std::hex << TLIBCErrGet();
        EXPECT_EQ(ReadFile("/volume1/@files@/x"), "encrypted");
        EXPECT_FALSE(Exists(kLower));
        EXPECT_FALSE(Exists(kDocsKey));
        EXPECT_TRUE(Exists("/usr/tarv/etc/.encrypt/files"));
        EXPECT_EQ(tools_.rewrap.Calls().size(), 1u);
        EXPECT_EQ(Status("docs"), 0xFFFFFFFFu);
        EXPECT_EQ(Status("files") & 0xB, 0x3u);
    }
}

// To another volume the encryption folder is copied through its staging folder, the old
// one removed once the move is stored, and the key renamed.
TEST_F(ShareEncryption, ShareChangeMovesALockedShareToAnotherVolume)
{
    // The pointer has to live until the end of the test, as the volume exists only as long as its
    // object does.
    const auto volume2 = SecondVolume();
    WriteFile(std::string(kLower) + "/x", "encrypted");
    NfsRuleFor(kDocs);
    shares::ShareOwner s;
    ASSERT_EQ(TARVShareGet("docs", &s.p), 0);
    std::string name = "files", path = "/volume2/files";
    TARVSHARE moved = Moved(*s.p, name, path);
    ASSERT_EQ(TARVShareSet("docs", &moved, nullptr), 0) << std::hex << TLIBCErrGet();
    EXPECT_TRUE(Exported(path)) << ReadFile("/etc/exports");
    EXPECT_FALSE(Exported(kDocs)) << ReadFile("/etc/exports");
    EXPECT_EQ(ReadFile("/volume2/@files@/x"), "encrypted");
    EXPECT_FALSE(Exists(kLower));
    // The copy is built under "@tmp" on the target volume and then renamed into place, so a
    // part-finished copy never stands at the final path. After a success the staging folder of
    // this share is gone.
    EXPECT_FALSE(Exists("/volume2/@tmp/@files@"));
    EXPECT_FALSE(Exists(kDocsKey));
    EXPECT_TRUE(Exists("/usr/tarv/etc/.encrypt/files"));
    EXPECT_EQ(Status("files") & 0xB, 0x3u);
    EXPECT_TRUE(Has(Section("files"), "\tpath=/volume2/files\n")) << Section("files");
}

namespace {

// The names in a folder, "." and ".." left out; none when it is missing.
std::vector<std::string> Contents(const std::string &dir)
{
    // An empty prefix matches each name in the folder, the two dot entries included, which are
    // then dropped so that an empty folder compares equal to an empty list.
    std::vector<std::string> out = Entries(dir, "");
    out.erase(std::remove_if(out.begin(), out.end(), [](const std::string &n) { return n == "." || n == ".."; }),
              out.end());
    return out;
}

// Returns -1 when the file is missing, a value no real size can have, so a file that has not
// arrived yet is never taken for one of the expected length. lstat gives the size of a link
// itself, not that of its target.
off_t SizeOf(const std::string &path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// What the copy callbacks of a share change saw.
struct CopyWatch {
    // The copy options take plain function pointers without a data argument here, so the callbacks
    // keep their state in static members. A test has to reset all three before each copy.
    static inline int64_t copied = 0;     // bytes written into the copy
    static inline bool cancelled = false;  // sticks once set
    static inline std::string lower;       // where a copied file is looked for
    static int Progress(int64_t justCopied, int64_t)
    {
        copied += justCopied;
        return 0;
    }
    // Cancels once one whole file of the share has reached the encryption folder.
    static int CancelAfterAFile()
    {
        // The sizes are those of the texts "data" and "notes", 4 and 5 bytes. Watching two files
        // makes the cancel independent of which one is copied first, and comparing the full size
        // keeps it from firing on a half-written file.
        if (!cancelled)
            cancelled = SizeOf(lower + "/report.txt") == 4 || SizeOf(lower + "/sub/notes.txt") == 5;
        return cancelled ? 1 : 0;
    }
};

}  // namespace

// An encryption whose copy into the mounted share stops part-way puts the share back:
// unmounted, the partial encrypted copy gone, the plain folder at its path with all its
// data, and the record and smb.conf as they were.
TEST_F(ShareEncryption, ShareChangeWhoseCopyIntoTheEncryptedShareFailsPutsItBack)
{
    constexpr char kPlain[] = "/volume1/plain";
    constexpr char kPlainLower[] = "/volume1/@plain@";
    enctest::WriteKeyFile("/usr/tarv/etc/.encrypt/plain", enctest::Hash(kPass), enctest::Hash("plain"));
    WriteFile(std::string(kPlain) + "/report.txt", "data");
    WriteFile(std::string(kPlain) + "/sub/notes.txt", "notes");
    for (const char *f : {"a.txt", "b.txt", "c.txt"})
        WriteFile(std::string(kPlain) + "/" + f, f);
    // Writing smb.conf once through the library puts it into the writer's own layout, so that the
    // restored file can be compared byte for byte at the end.
    TARVSHAREDB *db = TARVShareDBOpenDefault();
    ASSERT_EQ(TARVShareDBDump(db), 0);
    TARVShareDBClose(db);
    const struct {
        const char *what;
        bool fill;  // two files that fit on the volume once each, not twice
        int err;
    } cases[] = {
        {"cancelled after a file", false, TLIB_ERR_CANCELLED},
        {"the volume fills up", true, TLIB_ERR_COPY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tools_ = enctest::Install();
        std::string big;
        if (c.fill) {
            sync();
            const auto fs = fstest::StatFs("/volume1");
            // Each file takes 2/7 of the free space. The two originals use 4/7 and leave 3/7, so
            // one copy fits and leaves 1/7, and the second copy runs out of room. The failure is
            // thus sure to come after data has been copied.
            big.assign(static_cast<size_t>(fs.f_bfree * fs.f_bsize * 2 / 7), 'b');
            WriteFile(std::string(kPlain) + "/big1.bin", big);
            WriteFile(std::string(kPlain) + "/big2.bin", big);
            // Freshly written data may not have its blocks yet. Forcing it to disk here makes the
            // space left for the copy the space the sum above counts on.
            sync();
        }
        const std::string conf = ReadFile(shares::kSmbConf);
        const uint32_t status = Status("plain");
        CopyWatch::copied = 0;
        CopyWatch::cancelled = false;
        CopyWatch::lower = kPlainLower;
        TARVCOPYOPT opt{};
        opt.pfnProgress = CopyWatch::Progress;
        if (!c.fill)
            opt.pfnCancel = CopyWatch::CancelAfterAFile;
        TARVSHARE share = shares::Template("plain", kPlain);
        share.status = TARV_SHARE_STATUS_ENCRYPTED;
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVShareSet("plain", &share, &opt), -1);
        EXPECT_EQ(TLIBCErrGet(), c.err);
        // The copy had begun: the failure came part-way.
        EXPECT_EQ(tools_.mount.Calls().size(), 1u);
        // Each cause has its own proof that the copy was under way: at least the size of one big
        // file was counted as copied, or the cancel callback saw a whole file arrive.
        if (c.fill) {
            EXPECT_GE(CopyWatch::copied, static_cast<int64_t>(big.size()));
        } else {
            EXPECT_TRUE(CopyWatch::cancelled);
        }
        EXPECT_FALSE(IsMountPoint(kPlain));
        EXPECT_FALSE(Exists(kPlainLower));
        EXPECT_EQ(Entries("/volume1", "plain_bkp"), std::vector<std::string>{});
        EXPECT_EQ(ReadFile(std::string(kPlain) + "/report.txt"), "data");
        EXPECT_EQ(ReadFile(std::string(kPlain) + "/sub/notes.txt"), "notes");
        EXPECT_EQ(ReadFile(std::string(kPlain) + "/c.txt"), "c.txt");
        if (c.fill) {
            // For the big files the size alone is compared. They have to be back at the share path
            // in full although their second copy did not fit.
            EXPECT_EQ(SizeOf(std::string(kPlain) + "/big1.bin"), static_cast<off_t>(big.size()));
            EXPECT_EQ(SizeOf(std::string(kPlain) + "/big2.bin"), static_cast<off_t>(big.size()));
        }
        EXPECT_EQ(Status("plain"), status);
        EXPECT_EQ(ReadFile(shares::kSmbConf), conf);
        // Clears up for the next case, or after a failed check that left something mounted. In the
        // first case there are no big files, and the failed unlink calls are ignored.
        umount2(kPlain, MNT_DETACH);
        unlink((std::string(kPlain) + "/big1.bin").c_str());
        unlink((std::string(kPlain) + "/big2.bin").c_str());
    }
}

// A locked share whose encryption folder cannot be copied to the other volume stays
// where it was: its record, its key file and its encrypted data, and nothing is left
// on the other volume.
TEST_F(ShareEncryption, ShareChangeMovingALockedShareToAVolumeTooSmallKeepsIt)
{
    // The second volume has 8 MiB in all and the file below 10 MiB, so the copy cannot succeed
    // however much the file system needs for itself.
    const auto volume2 = SecondVolume(8 * fstest::kMiB);
    const std::string big(10 * fstest::kMiB, 'e');
    WriteFile(std::string(kLower) + "/x", "encrypted");
    WriteFile(std::string(kLower) + "/big.bin", big);
    const std::string conf = ReadFile(shares::kSmbConf);
    const std::string key = ReadFile(kDocsKey);
    shares::ShareOwner s;
    ASSERT_EQ(TARVShareGet("docs", &s.p), 0);
    ASSERT_EQ(s.p->status & 0x3, 0x3u);
    const uint32_t status = s.p->status;
    std::string name = "files", path = "/volume2/files";
    TARVSHARE moved = Moved(*s.p, name, path);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVShareSet("docs", &moved, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_COPY);
    // The record is read again from the store and not from the copy made before the call, which
    // would show the old values even if the stored share had changed.
    shares::ShareOwner after;
    ASSERT_EQ(TARVShareGet("docs", &after.p), 0);
    EXPECT_EQ(after.p->status, status);
    EXPECT_STREQ(after.p->szName, "docs");
    EXPECT_STREQ(after.p->szPath, kDocs);
    EXPECT_EQ(Status("files"), 0xFFFFFFFFu);
    EXPECT_EQ(ReadFile(shares::kSmbConf), conf);
    EXPECT_EQ(ReadFile(kDocsKey), key);
    EXPECT_FALSE(Exists("/usr/tarv/etc/.encrypt/files"));
    EXPECT_TRUE(tools_.rewrap.Calls().empty());
    EXPECT_EQ(ReadFile(std::string(kLower) + "/x"), "encrypted");
    EXPECT_EQ(SizeOf(std::string(kLower) + "/big.bin"), static_cast<off_t>(big.size()));
    // An empty list also covers a staging folder that was never made; what matters is that no part
    // of the failed copy still takes up space on the small volume.
    EXPECT_EQ(Contents("/volume2/@tmp"), std::vector<std::string>{});
    EXPECT_FALSE(Exists("/volume2/@files@"));
}

// An encryption that also renames the share and moves it on its volume: the data is
// copied into the new encryption folder through the mount at the new path, and nothing
// of the plain share is left.
TEST_F(ShareEncryption, ShareChangeEncryptsAPlainShareItMovesAndRenames)
{
    // The key is stored under the new name before the change, because the share is mounted at its
    // new place as "secret" and the key file is looked up by that name.
    enctest::WriteKeyFile("/usr/tarv/etc/.encrypt/secret", enctest::Hash(kPass), enctest::Hash("secret"));
    WriteFile("/volume1/plain/report.txt", "data");
    WriteFile("/volume1/plain/sub/notes.txt", "notes");
    TARVSHARE share = shares::Template("secret", "/volume1/secret");
    share.status = TARV_SHARE_STATUS_ENCRYPTED;
    // The first argument names the share as it is stored now, and the record describes what it
    // should become: a new name, a new path and the encrypted state in a single change.
    ASSERT_EQ(TARVShareSet("plain", &share, nullptr), 0) << std::hex << TLIBCErrGet();
    EXPECT_TRUE(IsMountPoint("/volume1/secret"));
    EXPECT_EQ(ReadFile("/volume1/secret/report.txt"), "data");
    EXPECT_EQ(ReadFile("/volume1/secret/sub/notes.txt"), "notes");
    // The same files are read from the encryption folder, not just through the mount, which shows
    // that the copy went to the lower folder and not into the plain folder under the mount point.
    EXPECT_EQ(ReadFile("/volume1/@secret@/report.txt"), "data");
    EXPECT_EQ(ReadFile("/volume1/@secret@/sub/notes.txt"), "notes");
    EXPECT_FALSE(Exists("/volume1/plain"));
    EXPECT_FALSE(Exists("/volume1/@plain@"));
    // The folder set aside for the copy may carry the old name or the new one, so both prefixes
    // are searched.
    EXPECT_EQ(Entries("/volume1", "plain_bkp"), std::vector<std::string>{});
    EXPECT_EQ(Entries("/volume1", "secret_bkp"), std::vector<std::string>{});
    EXPECT_EQ(Contents("/volume1/@tmp"), std::vector<std::string>{});
    EXPECT_EQ(Status("plain"), 0xFFFFFFFFu);
    EXPECT_EQ(Status("secret") & (TARV_SHARE_STATUS_LOCKED | TARV_SHARE_STATUS_ENCRYPTED | TARV_SHARE_STATUS_BLOCKED),
              static_cast<uint32_t>(TARV_SHARE_STATUS_ENCRYPTED));
    EXPECT_EQ(Section("plain"), "<none>");
    EXPECT_TRUE(Has(Section("secret"), "\tpath=/volume1/secret\n")) << Section("secret");
    EXPECT_TRUE(Has(Section("secret"), "\tencryption=yes\n")) << Section("secret");
    // The key is wrapped again under the new name.
    EXPECT_EQ(tools_.wrap.Calls().size(), 1u);
    EXPECT_TRUE(Exists("/usr/tarv/etc/.encrypt/secret"));
    EXPECT_FALSE(Exists("/usr/tarv/etc/.encrypt/plain"));
    // This mount is not at the path that TearDown detaches, so it has to end here for the volume
    // to be released.
    umount2("/volume1/secret", MNT_DETACH);
}
