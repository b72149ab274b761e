// Creating and changing shares on an appliance with real ext4 volumes ("/volume1", a small
// "/volume2", a read-only "/volume3"), the real share cache, smb.conf writer, copy routines,
// metadata streams, exports file, key=value files and service links, and hook scripts that
// record their environment.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../storage/fs/fs_fixture.h"
#include "../../storage/space/space_fixture.h"
#include "index_fakes.h"
#include "share_fixture.h"
#include "tarv/afputil.h"
#include "tarv/copy.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/nfs.h"
#include "tarv/platform.h"
#include "tarv/share.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::WriteFile;
using shares::Has;
using shares::InfoValue;
using shares::Section;

namespace {

// The key=value file the tests read back through InfoValue, such as its defshare and sdcopyfolder
// keys.
constexpr char kInfo[] = "/etc/tarvinfo.conf";
// The hook script appends one line per run here. Tests that run several cases unlink the file
// before each change, so that Hooks() shows the runs of that change alone.
constexpr char kHookCalls[] = "/tmp/hook.calls";
constexpr char kExports[] = "/etc/exports";

std::string FileOr(const std::string &path, const std::string &none = "<none>")
{
    return access(path.c_str(), F_OK) == 0 ? ReadFile(path) : none;
}

std::string LinkOf(const std::string &path)
{
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    // readlink does not terminate what it writes, so the string is built from the returned length.
    return n < 0 ? "<none>" : std::string(buf, static_cast<size_t>(n));
}

// The entries of a folder, sorted, "/"-terminated for folders.
std::string Tree(const std::string &dir)
{
    // A missing folder must read differently from an empty one, whose listing is "".
    if (!Exists(dir))
        return "<none>";
    // Files are listed with their size, as in "a.jpg 1000", so a truncated copy shows but changed
    // bytes of the same length do not. Tests that care about the bytes read the file as well. The
    // folder is pasted between single quotes, so its name must not hold one.
    return tarvtest::Run({"/bin/sh", "-c",
                          "cd '" + dir + "' && find . -mindepth 1 \\( -type d -printf '%P/\\n' -o -printf '%P %s\\n' \\) | sort"})
        .out;
}

// The record stored under a name: "path status", "<none>" when there is none.
std::string Record(const char *name)
{
    // The result starts with the name kept in the record rather than the argument, so a test sees
    // the spelling that was stored. It reads name, path and status in hex, parted by blanks.
    shares::ShareOwner s;
    if (TARVShareGet(name, &s.p) != 0)
        return "<none>";
    char status[16];
    snprintf(status, sizeof status, "0x%x", s.p->status);
    return std::string(s.p->szName) + " " + s.p->szPath + " " + status;
}

// testparm reads the file back without complaint and lists the share.
void ExpectSambaReads(const std::string &name)
{
    // With -s testparm does not wait for a key press before it prints the sections, which a test
    // run could not give.
    const tarvtest::RunResult r = tarvtest::Run({"/usr/bin/testparm", "-s", shares::kSmbConf});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "[" + name + "]")) << r.out;
}

// Counts the runs of RecordShareCall. Only the create test installs that function, which is why it
// can expect a count of exactly 1.
int g_shareCalls = 0;
// Stands in for the platform's folder call and fails with ENOSYS, as a kernel without the call
// would. The create test then shows that a share is still made when the call is not supported.
int RecordShareCall(const char *path, int a, int b)
{
    ++g_shareCalls;
    EXPECT_EQ(a, -1) << path;
    EXPECT_EQ(b, 2) << path;
    errno = ENOSYS;
    return -1;
}

// Fixture with three raid1 arrays mapped to three mounted volumes, three shares on the first of
// them, one NFS export and a recording hook. Tests change a share through Change or TARVShareSet,
// then compare Take() snapshots from before and after, or read the records, smb.conf and hook
// lines.
class ShareSet : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        Base();
        spacetest::AddArray("md11", 1, {"sda3", "sdb3"});
        spacetest::AddArray("md12", 1, {"sdc3", "sdd3"});
        spacetest::AddArray("md13", 1, {"sde3", "sdf3"});
        // Ties array md11 to volume 1, md12 to volume 2 and md13 to volume 3. The write-bio test
        // writes this map anew to put a raid5 array under volume 2.
        spacetest::WriteMap(spacetest::RaidVolume(11, 1) + spacetest::RaidVolume(12, 2) + spacetest::RaidVolume(13, 3));
        // The sizes matter to the tests: a 24 MiB file fits on the 64 MiB volume but not on the 16
        // MiB one, and 8 MiB of data on the small one leaves less than 10 MiB free.
        volume1_ = std::make_unique<fstest::Volume>("ext4", "/volume1", 0, 64 * fstest::kMiB);
        volume2_ = std::make_unique<fstest::Volume>("ext4", "/volume2", 0, 16 * fstest::kMiB);
        volume3_ = std::make_unique<fstest::Volume>("ext4", "/volume3");
        // The folder and its file have to be written before the remount below, since nothing can
        // be added afterwards.
        MakeDirs("/volume3/old");
        WriteFile("/volume3/old/f", "kept");
        ASSERT_EQ(mount(nullptr, "/volume3", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        // These are the folders behind the three shares of Conf(), which the moves and renames
        // expect to find on disk.
        for (const char *dir : {"/volume1/docs", "/volume1/data", "/volume1/photo"})
            MakeDirs(dir);
        Shares(Conf());
        WriteFile(kInfo, "defshare=\"public\"\nrunftpd=\"yes\"\n");
        WriteFile(NFS_EXPORT_LIB, ReadFile(std::string(TARV_SHIM_DIR) + "/libshim_exportent_standin.so"), 0755);
        // Only photo is exported, so the move tests have a line whose path must follow the share.
        // A failed move has to leave this text byte for byte as it is.
        WriteFile(kExports, "\n/volume1/photo\th(rw,sync,no_wdelay,no_root_squash,insecure_locks,sec=sys,anonuid=1025,anongid=100)");
        MakeDirs("/usr/libexec/share_set");
        // Asked for --sdk-mod-ver the script answers 2.0 and records nothing. Any other run adds
        // one line: its first argument, then the share variables in sorted order, as in "--post
        // RESULT=0 SHARE_NAME=photo ...". Sorting keeps the line independent of the order in which
        // the environment was built.
        WriteFile("/usr/libexec/share_set/note",
                  "#!/bin/sh\n"
                  "if [ \"$1\" = --sdk-mod-ver ]; then echo 2.0; exit 0; fi\n"
                  "{ printf '%s' \"$1\"; env | grep -E '^(ORIGIN_SHARE_|SHARE_|RESULT=)' | sort | "
                  "while read -r v; do printf ' %s' \"$v\"; done; echo; } >> /tmp/hook.calls\n",
                  0755);
    }
    void TearDown() override
    {
        // The create test passes a table that lives on its own stack, so it must not stay set for
        // the tests that follow.
        TARVPlatformSet(nullptr);
        // The failing-move test makes this folder immutable. An assertion that ends the test early
        // would leave the flag set, so it is cleared here in any case.
        tarvtest::Run({"/usr/bin/chattr", "-i", "/volume2"});
        // The volumes go before the base class takes down the appliance they were set up on, in
        // the reverse order of their creation.
        volume3_.reset();
        volume2_.reset();
        volume1_.reset();
        SpaceAppliance::TearDown();
    }
    // Ends with a newline, so tests can append further sections to it directly.
    static std::string Conf()
    {
        return "[global]\n\tworkgroup=WG\n"
               "[data]\n\tpath=/volume1/data\n"
               "[docs]\n\tpath=/volume1/docs\n"
               "[photo]\n\tpath=/volume1/photo\n";
    }
    // Replaces smb.conf and the defaults file together; text in more is added after the default
    // keys. A test may call it again to start from other shares. An assertion that fails in here
    // returns from this helper only, not from the test.
    static void Shares(const std::string &conf, const std::string &more = "")
    {
        shares::Write(conf, std::string(disktest::kDefaults) + "supportphoto=\"yes\"\nsupportNFS=\"yes\"\n" + more);
        // smb.conf as the writer gives it, so that a share put back reads byte for byte the same.
        TARVSHAREDB *db = TARVShareDBOpenDefault();
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(TARVShareDBDump(db), 0);
        TARVShareDBClose(db);
    }
    // Gives one entry per hook run, oldest first, so a complete change yields the --pre line at
    // index 0 and the --post line at index 1. With no file the list is empty, which is how tests
    // see that no hook ran.
    static std::vector<std::string> Hooks()
    {
        std::vector<std::string> lines;
        const std::string text = FileOr(kHookCalls, "");
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            // A last line without a newline is still taken and ends the loop. After a final
            // newline, at equals the size, so no empty entry is added.
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
    // The stored record of name with a new name, path and extra status bits.
    static int Change(const char *name, const char *newName, const char *newPath, uint32_t addStatus = 0,
                      TARVCOPYOPT *opt = nullptr)
    {
        // A share that is not found gives -2, so a test expecting the -1 of a refused change does
        // not pass because its share was missing.
        shares::ShareOwner s;
        if (TARVShareGet(name, &s.p) != 0)
            return -2;
        std::string keepName = newName, keepPath = newPath;
        // This is a shallow copy: the fields not replaced below still point into the record held
        // by s, so s has to live until TARVShareSet returns. The name and path fields take
        // writable pointers, hence the two local strings.
        TARVSHARE wanted = *s.p;
        wanted.szName = keepName.data();
        wanted.szPath = keepPath.data();
        // Bits can only be added this way. A test that has to clear one, as the file index test
        // does, builds its own copy of the record.
        wanted.status |= addStatus;
        return TARVShareSet(name, &wanted, opt);
    }
    // File-sharing reloads so far: each one hangs up the FTP server.
    int Reloads() const
    {
        // The count grows over the whole test, so a test with several cases takes it before each
        // change and compares the difference.
        int n = 0;
        for (const auto &line : killall_.CommandLines())
            n += line == "-HUP ftpd" ? 1 : 0;
        return n;
    }
    // Everything a failed change must leave as it was.
    struct Snapshot {
        std::vector<std::string> records;
        std::string smbConf, exports, info, link, tree1, tree2, tmp1, tmp2;
        bool operator==(const Snapshot &) const = default;
    };
    // The argument names the folder looked at on both volumes and in both @tmp staging folders, so
    // leftovers of a half-done move show up as well. A snapshot is taken after a case's
    // preparation, which makes the prepared files part of what must stay.
    static Snapshot Take(const std::string &share = "photo")
    {
        Snapshot s;
        // The records read are these three whatever the argument is. Other shares are covered
        // through the text of smb.conf, or are checked by the test itself with Record().
        for (const char *n : {"data", "docs", "photo"})
            s.records.push_back(Record(n));
        s.smbConf = ReadFile(shares::kSmbConf);
        s.exports = FileOr(kExports);
        s.info = FileOr(kInfo);
        s.link = LinkOf("/var/services/" + share);
        s.tree1 = Tree("/volume1/" + share);
        s.tree2 = Tree("/volume2/" + share);
        s.tmp1 = Tree("/volume1/@tmp/" + share);
        s.tmp2 = Tree("/volume2/@tmp/" + share);
        return s;
    }
    // Compares field by field rather than as a whole, so a failure names the part that changed and
    // prints both values.
    static void ExpectSame(const Snapshot &a, const Snapshot &b)
    {
        EXPECT_EQ(a.records, b.records);
        EXPECT_EQ(a.smbConf, b.smbConf);
        EXPECT_EQ(a.exports, b.exports);
        EXPECT_EQ(a.info, b.info);
        EXPECT_EQ(a.link, b.link);
        EXPECT_EQ(a.tree1, b.tree1);
        EXPECT_EQ(a.tree2, b.tree2);
        EXPECT_EQ(a.tmp1, b.tmp1);
        EXPECT_EQ(a.tmp2, b.tmp2);
    }
    // The photo share's data with metadata streams on a file and the folder.
    static void PhotoData()
    {
        // The two files differ in size, 1000 and 3000 bytes, so a listing from Tree() tells them
        // apart.
        WriteFile("/volume1/photo/a.jpg", std::string(1000, 'a'));
        WriteFile("/volume1/photo/sub/b.jpg", std::string(3000, 'b'));
        WriteFile("/volume1/photo/@eaDir/a.jpg@TarvEAStream", "stream of a");
        // The folder's own stream lies beside the folder, in the parent's @eaDir, and is not
        // carried along when the folder itself is renamed. The code has to rename it separately.
        WriteFile("/volume1/@eaDir/photo@TarvEAStream", "stream of the folder");
    }

    std::unique_ptr<fstest::Volume> volume1_, volume2_, volume3_;
    tarvtest::StandIn acl_ = tarvtest::InstallStandIn(TARV_COPY_ACL_TOOL);
    tarvtest::StandIn killall_ = tarvtest::InstallStandIn("/usr/bin/killall");
};

TEST_F(ShareSet, CreateMakesTheFolderStoresTheShareAndTellsTheHooks)
{
    TARV_PLATFORM platform{};
    platform.shareFolderCall = RecordShareCall;
    TARVPlatformSet(&platform);
    // Drops the three usual shares, so that the name photo is free to be created.
    Shares("[global]\n\tworkgroup=WG\n");
    TARVSHARE create = shares::Template("photo", "/volume1/pictures");
    // This status bit is what the expected run of the ACL tool, checked below, goes with.
    create.status = TARV_SHARE_STATUS_EDIT_ACL;
    ASSERT_EQ(TARVShareSet(nullptr, &create, nullptr), 0);
    EXPECT_EQ(acl_.CommandLines(), std::vector<std::string>{"-set-share-default-perm /volume1/pictures"});

    struct stat st{};
    ASSERT_EQ(stat("/volume1/pictures", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The full 0777 is expected, so the mode must not be cut down by the umask of the process.
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_EQ(g_shareCalls, 1);
    // The service bits are written back into the caller's own struct, so a caller must not expect
    // its argument to come back unchanged.
    EXPECT_EQ(create.status & TARV_SHARE_STATUS_SERVICE, TARV_SHARE_STATUS_SERVICE);
    EXPECT_TRUE(Has(Record("photo"), "photo /volume1/pictures "));
    EXPECT_TRUE(Has(Section("photo"), "\tpath=/volume1/pictures\n")) << Section("photo");
    ExpectSambaReads("photo");
    const std::string seen = " RESULT=0 SHARE_NAME=photo SHARE_PATH=/volume1/pictures SHARE_STATUS=normal";
    // A new share has no earlier state, so no ORIGIN_SHARE_ variable may reach the hooks.
    EXPECT_FALSE(Has(FileOr(kHookCalls), "ORIGIN_"));
    // Both runs report RESULT=0. In the --pre line this is not yet an outcome, since a failing
    // change shows its -1 in the --post line.
    EXPECT_EQ(Hooks(), (std::vector<std::string>{"--pre" + seen, "--post" + seen}));
}

TEST_F(ShareSet, CreateOverAFolderOfAReadOnlyVolumeLeavesTheFolder)
{
    struct stat before{};
    ASSERT_EQ(stat("/volume3/old", &before), 0);
    TARVSHARE create = shares::Template("old", "/volume3/old");
    ASSERT_EQ(TARVShareSet(nullptr, &create, nullptr), 0);
    struct stat after{};
    ASSERT_EQ(stat("/volume3/old", &after), 0);
    // Same inode, mode and times together show that the folder was neither replaced nor had its
    // mode set. On a read-only volume such a step would fail, so creating the share must do
    // without it.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_TRUE(Has(Record("old"), "old /volume3/old "));
    ExpectSambaReads("old");

    // A folder that is not there cannot be made on it.
    TARVSHARE missing = shares::Template("new", "/volume3/new");
    // The code is cleared before a call that should fail, so that the check below cannot be met by
    // a value left from an earlier call.
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVShareSet(nullptr, &missing, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_READ_ONLY);
    EXPECT_EQ(Record("new"), "<none>");
}

TEST_F(ShareSet, SameVolumeMoveRenamesTheFolderAndItsMetadata)
{
    PhotoData();
    // Taken before the move, as the listing has paths relative to the folder and can be compared
    // with that of the new place.
    const std::string tree = Tree("/volume1/photo");
    ASSERT_EQ(Change("photo", "photo", "/volume1/pictures"), 0);
    EXPECT_EQ(Tree("/volume1/pictures"), tree);
    EXPECT_FALSE(Exists("/volume1/photo"));
    // The stream's file name holds the folder name, so it must change from photo@TarvEAStream to
    // pictures@TarvEAStream along with the folder.
    EXPECT_EQ(ReadFile("/volume1/@eaDir/pictures@TarvEAStream"), "stream of the folder");
    EXPECT_TRUE(Has(Record("photo"), "photo /volume1/pictures "));
    EXPECT_TRUE(Has(Section("photo"), "\tpath=/volume1/pictures\n")) << Section("photo");
    ExpectSambaReads("photo");
    EXPECT_TRUE(Has(ReadFile(kExports), "/volume1/pictures")) << ReadFile(kExports);
    // A move within the volume hangs up the FTP server not once, whereas a move to another volume
    // does so to block the share during the copy.
    EXPECT_EQ(Reloads(), 0);
}

TEST_F(ShareSet, SameVolumeMovesThatCannotBeMadeChangeNothing)
{
    // The hooks flag tells where a case is refused. With false the refusal comes before the --pre
    // hook, so nothing is recorded; with true the hooks have started, and the --post run must
    // report the failure.
    const struct {
        const char *what;
        std::function<void()> prepare;
        const char *newPath;
        int code;
        bool hooks;
    } cases[] = {
        {"a target folder with data", [] { WriteFile("/volume1/b/x", "x"); }, "/volume1/b", TLIB_ERR_TARGET_EXISTS,
         false},
        {"a target that is a file", [] { WriteFile("/volume1/c", "x"); }, "/volume1/c", TLIB_ERR_TARGET_EXISTS, false},
        {"a target inside the old folder", nullptr, "/volume1/photo/inner", TLIB_ERR_BAD_PARAMETER, false},
        {"a target's parent that is missing", nullptr, "/volume1/x/b", TLIB_ERR_RENAME, true},
        {"a mount point below the old folder",
         [] {
             MakeDirs("/volume1/photo/mnt");
             // The mount stays until the end of the test, so this case has to be the last: any
             // later one would find the mount point below photo too.
             ASSERT_EQ(mount("tmpfs", "/volume1/photo/mnt", "tmpfs", 0, "size=1m"), 0);
         },
         "/volume1/elsewhere", TLIB_ERR_SHARE_PATH, true},
    };
    PhotoData();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.prepare)
            c.prepare();
        ::unlink(kHookCalls);
        // Taken after the preparation, so that the files and mounts it adds belong to the expected
        // state.
        const Snapshot before = Take();
        TLIBCErrSetCode(0);
        EXPECT_EQ(Change("photo", "photo", c.newPath), -1);
        EXPECT_EQ(TLIBCErrGet(), c.code);
        ExpectSame(Take(), before);
        EXPECT_EQ(Reloads(), 0);
        const std::vector<std::string> hooks = Hooks();
        if (c.hooks) {
            ASSERT_EQ(hooks.size(), 2u);
            // The blanks on both sides can be relied on: in sorted order the ORIGIN_SHARE_
            // variables come before RESULT and the SHARE_ ones after it.
            EXPECT_TRUE(Has(hooks[1], " RESULT=-1 ")) << hooks[1];
        } else {
            EXPECT_EQ(hooks, std::vector<std::string>{});
        }
    }
    // The tmpfs has to go before TearDown releases the volume it is mounted on.
    umount("/volume1/photo/mnt");
}

// During the copy: smb.conf as Samba then reads it.
std::string g_confDuringCopy;
// Stays at -1 when the copy never reports progress, which the check for one reload then catches.
int g_reloadsDuringCopy = -1;
// The progress callback is a plain function pointer and cannot capture the fixture, so the test
// leaves its reload counter here.
std::function<int()> g_reloadCount;
// Called during the copy, it records the state at the first call only; an empty g_confDuringCopy
// marks that none was seen yet. Returning 0 lets the copy go on.
int SeeTheBlock(int64_t, int64_t)
{
    if (g_confDuringCopy.empty()) {
        g_confDuringCopy = Section("photo");
        g_reloadsDuringCopy = g_reloadCount();
    }
    return 0;
}

TEST_F(ShareSet, MoveToAnotherVolumeIsBlockedStagedAndMovedIntoPlace)
{
    PhotoData();
    MakeDirs("/var/services");
    // The service link points at the old place, so the test can see it being turned to the new
    // one.
    ASSERT_EQ(symlink("/volume1/photo", "/var/services/photo"), 0);
    const std::string tree = Tree("/volume1/photo");
    TARVCOPYOPT opt{};
    opt.pfnProgress = SeeTheBlock;
    g_confDuringCopy.clear();
    // The lambda holds the fixture's this pointer and so may be called only while this test runs.
    g_reloadCount = [this] { return Reloads(); };
    ASSERT_EQ(Change("photo", "photo", "/volume2/photo", 0, &opt), 0);

    // The share must already be closed when the first progress call comes, or clients could go on
    // writing to files that have been copied.
    EXPECT_TRUE(Has(g_confDuringCopy, "forbidden")) << g_confDuringCopy;
    EXPECT_TRUE(Has(g_confDuringCopy, "invalid users=nobody,@users,nobody")) << g_confDuringCopy;
    // One reload by this time shows that the running services were told of the block before the
    // copy, and not merely that the file was written.
    EXPECT_EQ(g_reloadsDuringCopy, 1);
    // The metadata copy leaves an "@eaDir" beside every copied file, with or without streams.
    std::string copied = tree;
    // The search finds only the folder's own line, since "sub/b.jpg 3000" has no newline after the
    // slash. The top folder needs no such line, because PhotoData already gave it an @eaDir.
    copied.replace(copied.find("sub/\n"), 5, "sub/\nsub/@eaDir/\n");
    EXPECT_EQ(Tree("/volume2/photo"), copied);
    EXPECT_EQ(ReadFile("/volume2/photo/@eaDir/a.jpg@TarvEAStream"), "stream of a");
    // Source and staging folders must all be gone: the data is to exist once, at the new place.
    EXPECT_FALSE(Exists("/volume1/photo"));
    EXPECT_FALSE(Exists("/volume1/@tmp/photo"));
    EXPECT_FALSE(Exists("/volume2/@tmp/photo"));
    const std::string section = Section("photo");
    EXPECT_TRUE(Has(section, "\tpath=/volume2/photo\n")) << section;
    // The block must leave no trace in the final section, neither the forbidden mark nor the users
    // it shut out.
    EXPECT_FALSE(Has(section, "forbidden")) << section;
    EXPECT_FALSE(Has(section, "@users")) << section;
    ExpectSambaReads("photo");
    EXPECT_TRUE(Has(Record("photo"), "photo /volume2/photo "));
    EXPECT_TRUE(Has(ReadFile(kExports), "/volume2/photo")) << ReadFile(kExports);
    EXPECT_FALSE(Has(ReadFile(kExports), "/volume1/photo")) << ReadFile(kExports);
    EXPECT_EQ(LinkOf("/var/services/photo"), "/volume2/photo");
}

TEST_F(ShareSet, MoveToAnotherVolumeThatFailsPutsTheShareBack)
{
    const struct {
        const char *what;
        std::function<void()> prepare;
        int code;
    } cases[] = {
        {"the new volume too small", [] { WriteFile("/volume1/photo/big", std::string(24 << 20, 'x')); },
         TLIB_ERR_COPY},
        {"the move into place refused",
         [] {
             // The staging folder is made before the flag is set. The immutable flag stops new
             // entries in /volume2 itself but not below @tmp, so the copy succeeds and only the
             // last step, creating /volume2/photo, is refused.
             MakeDirs("/volume2/@tmp");
             const tarvtest::RunResult r = tarvtest::Run({"/usr/bin/chattr", "+i", "/volume2"});
             ASSERT_EQ(r.status, 0) << r.err;
         },
         TLIB_ERR_MOVE_INTO_PLACE},
    };
    PhotoData();
    MakeDirs("/var/services");
    ASSERT_EQ(symlink("/volume1/photo", "/var/services/photo"), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        ::unlink(kHookCalls);
        // The recorded reloads of the first case are still there in the second, so each case
        // counts from its own start.
        const int reloads = Reloads();
        const Snapshot before = Take();
        TLIBCErrSetCode(0);
        EXPECT_EQ(Change("photo", "photo", "/volume2/photo"), -1);
        EXPECT_EQ(TLIBCErrGet(), c.code);
        // Covers the old data, exports line, service link and smb.conf. The block has to be taken
        // out again without a difference in a single byte.
        ExpectSame(Take(), before);
        // One reload for the block, one after it was lifted.
        EXPECT_EQ(Reloads() - reloads, 2);
        EXPECT_FALSE(Exists("/volume2/@tmp/photo"));
        const std::vector<std::string> hooks = Hooks();
        ASSERT_EQ(hooks.size(), 2u);
        EXPECT_TRUE(Has(hooks[1], " RESULT=-1 ")) << hooks[1];
        // Clearing the flag does nothing after the first case. The big file is removed as well,
        // since with it the second case would already fail in the copy and never reach the move
        // into place.
        tarvtest::Run({"/usr/bin/chattr", "-i", "/volume2"});
        ::unlink("/volume1/photo/big");
    }
}

TEST_F(ShareSet, RenameKeepsThePathAndCaseOnlyRenamesPass)
{
    // The cases build on one another: the first leaves the share stored as Docs, which the later
    // ones use as the old name. DATA is refused because data exists, whereas docs to Docs is no
    // clash, as the share meets only itself.
    const struct {
        const char *oldName, *newName;
        int result, code;
    } cases[] = {
        {"docs", "Docs", 0, 0},
        {"Docs", "DATA", -1, TLIB_ERR_SHARE_EXISTS},
        {"missing", "missing2", -1, TLIB_ERR_SHARE_NOT_FOUND},
        {"Docs", "papers", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.oldName) + ">" + c.newName);
        ::unlink(kHookCalls);
        const Snapshot before = Take();
        // The bytes of the share database are kept too, to show that a refused name leaves the
        // stored file alone and not just the records read from it.
        const std::string db = ReadFile(TARV_SHARE_DB_PATH);
        TLIBCErrSetCode(0);
        shares::ShareOwner s;
        int result = 0;
        if (TARVShareGet(c.oldName, &s.p) == 0) {
            std::string name = c.newName;
            TARVSHARE wanted = *s.p;
            wanted.szName = name.data();
            result = TARVShareSet(c.oldName, &wanted, nullptr);
        } else {
            // With no stored record to copy, a fresh template goes with the unknown old name, so
            // that the call is refused for that name.
            TARVSHARE wanted = shares::Template(c.newName, "/volume1/docs");
            result = TARVShareSet(c.oldName, &wanted, nullptr);
        }
        EXPECT_EQ(result, c.result);
        if (c.result == 0) {
            // Holds for docs to Docs as well, so the section must really be written under the new
            // spelling and the old one be gone.
            EXPECT_EQ(Section(c.oldName), "<none>");
            EXPECT_TRUE(Has(Section(c.newName), "\tpath=/volume1/docs\n")) << Section(c.newName);
            EXPECT_TRUE(Has(Record(c.newName), std::string(c.newName) + " /volume1/docs "));
            EXPECT_TRUE(Exists("/volume1/docs"));
            continue;
        }
        EXPECT_EQ(TLIBCErrGet(), c.code);
        ExpectSame(Take(), before);
        // A name that is taken is found only after the --pre hook has run, so two runs are
        // expected here, the second one with the failure.
        if (c.code == TLIB_ERR_SHARE_EXISTS) {
            EXPECT_EQ(ReadFile(TARV_SHARE_DB_PATH), db);
            const std::vector<std::string> hooks = Hooks();
            ASSERT_EQ(hooks.size(), 2u);
            EXPECT_TRUE(Has(hooks[1], " RESULT=-1 ")) << hooks[1];
        }
    }
}

// Sections of smb.conf that are no share record ([homes] and others without a path) hold
// their names as a share does, compared as Samba compares section names: in any case, a
// run of blanks as one.
TEST_F(ShareSet, NamesOfSectionsThatAreNoShareAreTaken)
{
    // The last name has three blanks where the test later asks for "Two Words" with one. The bytes
    // C3 B6 are a small o with diaeresis and C3 96 the capital, so ignoring case has to work
    // beyond ASCII.
    Shares(Conf() +
           "[homes]\n\tcomment = Home Directories\n\tbrowseable = no\n"
           "[Old Files]\n\tcomment = no folder\n"
           "[J\xC3\xB6rg]\n\tcomment = no folder\n"
           "[two   words]\n\tcomment = no folder\n");
    // Read after Shares() has passed the file through the writer, so any later difference comes
    // from the calls under test.
    const std::string conf = ReadFile(shares::kSmbConf);
    for (const char *name : {"homes", "HOMES", "old files", "j\xC3\x96RG", "Two Words"}) {
        SCOPED_TRACE(name);
        const Snapshot before = Take();
        TARVSHARE create = shares::Template(name, "/volume1/taken");
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVShareSet(nullptr, &create, nullptr), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_EXISTS);
        TLIBCErrSetCode(0);
        // Renaming an existing share to a taken name has to be refused just as creating one is.
        EXPECT_EQ(Change("docs", name, "/volume1/docs"), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_EXISTS);
        ExpectSame(Take(), before);
        EXPECT_EQ(ReadFile(shares::kSmbConf), conf);
        EXPECT_FALSE(Exists("/volume1/taken"));

        // The same name goes straight to the share database, to show that this layer refuses it by
        // itself and does not rely on TARVShareSet having checked.
        TARVSHAREDB *db = TARVShareDBOpenDefault();
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(TARVShareDBSet(db, nullptr, &create), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_EXISTS);
        TARVShareDBClose(db);
    }
    // Other names are free, and the sections stay as they were written.
    TARVSHARE create = shares::Template("homes2", "/volume1/homes2");
    // homes2 begins with a taken name but is not equal to it, so it must pass: whole names are
    // compared, not their beginnings.
    ASSERT_EQ(TARVShareSet(nullptr, &create, nullptr), 0) << std::hex << TLIBCErrGet();
    const std::string written = ReadFile(shares::kSmbConf);
    EXPECT_TRUE(Has(written, "[homes]\n\tcomment = Home Directories\n\tbrowseable = no\n")) << written;
    EXPECT_TRUE(Has(written, "[homes2]\n")) << written;
    // A change of case alone must not count the share's own section as the one that holds the
    // name.
    EXPECT_EQ(Change("homes2", "Homes2", "/volume1/homes2"), 0);
}

TEST_F(ShareSet, RefusedNamesRunNoHookAndStoreNothing)
{
    // Global is refused although the section is written [global], so the case of a reserved name
    // does not matter there.
    for (const char *name : {"Global", "printers", "HOME", "..", ".", "-a"}) {
        SCOPED_TRACE(name);
        ::unlink(kHookCalls);
        const Snapshot before = Take();
        // Builds a path that is valid whatever the name, so that only the name can be the reason
        // for the refusal: ".." gives /volume1/ndot and "-a" gives /volume1/n-a.
        const std::string path = std::string("/volume1/n") + (name[0] == '.' ? "dot" : name);
        TARVSHARE create = shares::Template(name, path.c_str());
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVShareSet(nullptr, &create, nullptr), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_NAME);
        TLIBCErrSetCode(0);
        EXPECT_EQ(Change("docs", name, "/volume1/docs"), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_NAME);
        ExpectSame(Take(), before);
        EXPECT_FALSE(Exists(path));
        // A bad name is refused before the --pre hook, unlike a name that is merely taken.
        EXPECT_EQ(Hooks(), std::vector<std::string>{});
    }
}

TEST_F(ShareSet, PathsOutsideAVolumeOrThroughALinkAreRefused)
{
    WriteFile("/canary", "outside every volume");
    MakeDirs("/tmp/target");
    // The link lies on the volume but leads out of it, so a path through it looks right as text
    // and is still wrong.
    ASSERT_EQ(symlink("/tmp/target", "/volume1/ln"), 0);
    // Each path breaks one rule: a ".." or "." component, a slash at the end, the volume itself, a
    // double slash, a link on the way or at the end, no leading slash, and a place on no volume.
    for (const char *path : {"/volume1/../canary", "/volume1/a/./b", "/volume1/a/", "/volume1", "/volume1//a",
                             "/volume1/ln/x", "/volume1/ln", "volume1/a", "/srv/a"}) {
        SCOPED_TRACE(path);
        ::unlink(kHookCalls);
        const Snapshot before = Take();
        TARVSHARE create = shares::Template("new", path);
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVShareSet(nullptr, &create, nullptr), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_PATH);
        TLIBCErrSetCode(0);
        EXPECT_EQ(Change("photo", "photo", path), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_PATH);
        ExpectSame(Take(), before);
        // The snapshot does not read a record of this name, so it is checked here.
        EXPECT_EQ(Record("new"), "<none>");
        EXPECT_EQ(Hooks(), std::vector<std::string>{});
    }
    EXPECT_EQ(ReadFile("/canary"), "outside every volume");
    EXPECT_EQ(Tree("/tmp/target"), "");
    // Several of the paths would come to /volume1/a if they were tidied up instead of refused.
    EXPECT_FALSE(Exists("/volume1/a"));
}

// A new encrypted share gets its lower folder "@<name>@" beside it; what already stands
// there as a folder is kept, anything else gives way to a fresh folder.
TEST_F(ShareSet, CreateEncryptedShareMakesItsEncryptionFolder)
{
    const struct {
        const char *name;
        std::function<void()> before;
        bool keepsFile;
    } cases[] = {
        {"nothing", [] {}, false},
        {"folder", [] {
             // Made with mode 0700 on purpose: the test expects 0777 afterwards, so a folder that
             // is kept still has its mode set.
             ASSERT_EQ(::mkdir("/volume1/@folder@", 0700), 0);
             WriteFile("/volume1/@folder@/kept", "encrypted");
         }, true},
        {"file", [] { WriteFile("/volume1/@file@", "in the way"); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        ::unlink(kHookCalls);
        const std::string path = std::string("/volume1/") + c.name;
        const std::string lower = std::string("/volume1/@") + c.name + "@";
        TARVSHARE create = shares::Template(c.name, path.c_str());
        create.status = TARV_SHARE_STATUS_ENCRYPTED;
        create.lenEncKey = 16;
        TLIBCErrSetCode(0);
        ASSERT_EQ(TARVShareSet(nullptr, &create, nullptr), 0) << std::hex << TLIBCErrGet();
        struct stat st{};
        ASSERT_EQ(stat(lower.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0777u);
        // Only the folder case has this file beforehand. It shows that the existing folder was
        // kept with its contents and not replaced by an empty one.
        EXPECT_EQ(Exists(lower + "/kept"), c.keepsFile);
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        shares::ShareOwner stored;
        ASSERT_EQ(TARVShareGet(c.name, &stored.p), 0);
        EXPECT_EQ(std::string(stored.p->szPath), path);
        // With both bits masked, only the encrypted one may remain, so the new share is stored as
        // encrypted but not locked.
        EXPECT_EQ(stored.p->status & (TARV_SHARE_STATUS_LOCKED | TARV_SHARE_STATUS_ENCRYPTED),
                  static_cast<uint32_t>(TARV_SHARE_STATUS_ENCRYPTED));
        EXPECT_EQ(stored.p->lenEncKey, 16);
        const std::vector<std::string> hooks = Hooks();
        ASSERT_EQ(hooks.size(), 2u);
        EXPECT_TRUE(Has(hooks[1], " RESULT=0 ")) << hooks[1];
    }
}

TEST_F(ShareSet, DefaultShareFollowsOnlyItsOwnRename)
{
    // Lengths in bytes and in characters differ here, so a limit counted in the wrong unit would
    // cut the name or fail to match it.
    const std::string longName = [] {
        std::string n;
        for (int i = 0; i < 20; ++i)
            n += "\xc3\xa9";  // 40 bytes, 20 characters
        return n;
    }();
    // The default moves along only when the renamed share is the default itself. Renaming data
    // leaves docs in place, and with no defshare key at all public is still expected after docs is
    // renamed.
    const struct {
        std::string info, oldName, newName, defShare;
    } cases[] = {
        {"defshare=\"docs\"\n", "data", "data2", "docs"},
        {"defshare=\"docs\"\n", "docs", "papers", "papers"},
        {"", "docs", "papers", "public"},
        {"defshare=\"" + longName + "\"\n", longName, "short", "short"},
        {"defshare=\"" + longName + "\"\n", "public", "public2", longName},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.oldName + ">" + c.newName);
        MakeDirs("/volume1/public");
        MakeDirs("/volume1/long");
        // All shares are written anew for each case, as the case before has renamed one of them.
        Shares(Conf() + "[public]\n\tpath=/volume1/public\n[" + longName + "]\n\tpath=/volume1/long\n");
        WriteFile(kInfo, c.info);
        shares::ShareOwner s;
        ASSERT_EQ(TARVShareGet(c.oldName.c_str(), &s.p), 0);
        std::string name = c.newName;
        TARVSHARE wanted = *s.p;
        wanted.szName = name.data();
        ASSERT_EQ(TARVShareSet(c.oldName.c_str(), &wanted, nullptr), 0);
        EXPECT_EQ(InfoValue("defshare"), c.defShare);
    }
}

TEST_F(ShareSet, RenameTakesTheSettingsThatNameTheShareAlong)
{
    // The two copy features are switched on in the defaults for this test, which is about the
    // folder settings belonging to them.
    Shares(Conf(), "sdcopy=\"yes\"\nusbcopy=\"yes\"\n");
    // ftpanonymousroot holds DOCS while the share is called docs, so the setting must be matched
    // in any case and then get the new name as it was given.
    WriteFile(kInfo, "defshare=\"public\"\nsdcopyfolder=\"docs\"\nusbcopyfolder=\"docs\"\n"
                     "ftpanonymousroot=\"DOCS\"\ntime_machine_share=\"docs\"\ntime_machine_share_map=\"docs\"\n");
    ASSERT_EQ(Change("docs", "papers", "/volume1/docs"), 0);
    EXPECT_EQ(InfoValue("sdcopyfolder"), "papers");
    EXPECT_EQ(InfoValue("usbcopyfolder"), "papers");
    EXPECT_EQ(InfoValue("ftpanonymousroot"), "papers");
    char tm[64] = "";
    // The Time Machine share is read through its own getter, which returns 1 when it found a name.
    EXPECT_EQ(TARVAFPUtilTimeMachineGet(tm, sizeof tm), 1);
    EXPECT_STREQ(tm, "papers");

    // A value the reader cannot hold: the rename is made all the same, and the fault logged.
    WriteFile(kInfo, "defshare=\"public\"\nftpanonymousroot=\"" + std::string(600, 'x') + "\"\n");
    // Cleared first, so that the message found below must come from this rename.
    tarvtest::SyslogClear();
    ASSERT_EQ(Change("papers", "letters", "/volume1/docs"), 0);
    EXPECT_TRUE(Has(Section("letters"), "\tpath=/volume1/docs\n")) << Section("letters");
    EXPECT_TRUE(tarvtest::SyslogContains("TLIBCFileGetKeyValue failed!!"));
}

TEST_F(ShareSet, FileIndexNeedsSpaceAndIsTurnedBackOnWhenTheChangeFails)
{
    Shares(Conf() + "[small]\n\tpath=/volume2/small\n[indexed]\n\tpath=/volume1/indexed\n\tfileindex=yes\n",
           "supportfileindex=\"yes\"\n");
    MakeDirs("/volume2/small");
    MakeDirs("/volume1/indexed");
    MakeDirs("/usr/tarv/etc.defaults");
    WriteFile("/usr/tarv/etc.defaults/fileindex.sql", "CREATE TABLE files (path TEXT PRIMARY KEY);\n");
    tarvtest::StandIn sqlite = tarvtest::InstallStandIn("/usr/tarv/bin/sqlite3", "", 0, true);
    // Each recorded call is passed on to the real sqlite3 with its recorded input. That way the
    // test can count the runs and still gets a real database file.
    sqlite.Script("/usr/bin/sqlite3 \"$@\" < \"$d/calls/$i/input\" || exit 1");
    tarvtest::FindexDaemon daemon;

    // Less than 10 MiB free on the small volume.
    WriteFile("/volume2/fill", std::string(8 << 20, 'f'));
    const Snapshot before = Take();
    TLIBCErrSetCode(0);
    EXPECT_EQ(Change("small", "small", "/volume2/small", TARV_SHARE_STATUS_FILEINDEX), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_WRITE);
    ExpectSame(Take(), before);
    // No run at all shows that the free space is checked before any database is begun.
    EXPECT_EQ(sqlite.Calls().size(), 0u);

    // Index off together with a rename that fails: the index comes back.
    ASSERT_EQ(TARVShareFindexSet(1, "indexed"), 0);
    const std::string db = "/volume1/@eaDir/indexed/TARV@.fileindexdb";
    ASSERT_TRUE(Exists(db));
    shares::ShareOwner s;
    ASSERT_EQ(TARVShareGet("indexed", &s.p), 0);
    ASSERT_EQ(s.p->status & TARV_SHARE_STATUS_FILEINDEX, TARV_SHARE_STATUS_FILEINDEX);
    // The share data exists already, so the rename part of the change is sure to fail while the
    // index part is valid.
    std::string name = "data";
    TARVSHARE wanted = *s.p;
    wanted.szName = name.data();
    wanted.status &= ~static_cast<uint32_t>(TARV_SHARE_STATUS_FILEINDEX);
    const size_t made = sqlite.Calls().size();
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVShareSet("indexed", &wanted, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_EXISTS);
    // Exactly one more run than before: the database is made once again when the index is turned
    // back on. The file's existence alone would not show that it had been turned off in between.
    EXPECT_EQ(sqlite.Calls().size(), made + 1);
    EXPECT_TRUE(Exists(db));
}

TEST_F(ShareSet, WriteBioIsTurnedOffOnRaid5Arrays)
{
    // The setting is expected to drop to 0 on the raid5 array by default and to stay at 1 where
    // USB volumes are supported.
    const struct {
        const char *defaults;
        const char *after;
    } cases[] = {
        {"", "0\n"},
        {"support_usb_volume=\"yes\"\n", "1\n"},
    };
    spacetest::AddArray("md2", 5, {"sda5", "sdb5", "sdc5"});
    // Volume 2 now lies on md2, the raid5 array, instead of md12. The other two keep their raid1
    // arrays.
    spacetest::WriteMap(spacetest::RaidVolume(11, 1) + spacetest::RaidVolume(2, 2, "raid5") + spacetest::RaidVolume(13, 3));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.defaults);
        Shares(Conf(), c.defaults);
        // Set back to 1 for each case, since the first one leaves 0 behind.
        mdfake::MdFile("md2", "writebio", "1\n");
        // No photo folder exists on this volume, so the call must work from the volume in the path
        // and not need the folder.
        EXPECT_EQ(ShareWriteBioCheckAndSet("/volume2/photo"), 0);
        EXPECT_EQ(ReadFile("/sys/block/md2/md/writebio"), c.after);
    }
    // The raid1 of the first volume is left alone.
    Shares(Conf());
    mdfake::MdFile("md11", "writebio", "1\n");
    EXPECT_EQ(ShareWriteBioCheckAndSet("/volume1/photo"), 0);
    EXPECT_EQ(ReadFile("/sys/block/md11/md/writebio"), "1\n");
    // A path on no volume has no array to look up, so the call reports failure instead of treating
    // it as nothing to do.
    EXPECT_EQ(ShareWriteBioCheckAndSet("/srv/photo"), -1);
}

}  // namespace
