// Metadata locations on real folders: the path builders, the side-file check, the
// metadata folder maker and the hidden folder names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../storage/fs/fs_fixture.h"
#include "fs_double.h"
#include "ntfs_volume.h"
#include "tarv/ea.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/fs.h"
#include "tarv/list.h"
#include "swapper.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::WriteFile;

namespace {

// The length is given because the text holds zero bytes; built from the pointer alone, the string
// would end at the first of them and be empty.
const std::string kAdMagic("\x00\x05\x16\x07\x00\x02\x00\x00", 8);

// One call of a path builder and what it must give. The size told to the builder is cbOut; code is
// compared only when the call fails and out only when it succeeds, so each row leaves the other at
// zero or empty.
struct PathCase {
    const char *what;
    int kind;  // 0, 1: TARVEAPathByType; 2: TARVEAADPath; 3: TARVEADirPath
    // Passed on for kinds 0, 1 and 3. TARVEAADPath takes no layout, so rows of kind 2 carry a 0
    // that is not used.
    int layout;
    std::string path;
    int cbOut;
    int result;
    int code;
    std::string out;
};

TEST(EaLocation, PathsOfSideFilesAndStreams)
{
    // The prefix "._" adds two bytes to a base name. 253 bytes become 255, the longest name Linux
    // file systems commonly take, while 254 become 256 and must be refused although the buffer has
    // plenty of room.
    const std::string name253(253, 'n'), name254(254, 'n');
    // Sizes count the closing NUL. "abc" gives "._abc", five characters, so a size of 5 is refused
    // and 6 is enough.
    const std::vector<PathCase> cases = {
        {"kind 1: side-file name", 1, 1, "f.jpg", 4096, 0, 0, "._f.jpg"},
        {"kind 1: trailing slash removed", 1, 1, "dir/", 4096, 0, 0, "._dir"},
        {"kind 1: layout 0 refused", 1, 0, "f.jpg", 4096, -1, TLIB_ERR_BAD_PARAMETER, ""},
        {"kind 1: too small", 1, 1, "abc", 5, -1, TLIB_ERR_NAME_TOO_LONG, ""},
        {"kind 1: just fits", 1, 1, "abc", 6, 0, 0, "._abc"},
        {"kind 0: the stream path", 0, 1, "/v/s/f", 4096, 0, 0, "/v/s/@eaDir/f@TarvEAStream"},
        {"side file of an absolute path", 2, 0, "/v/s/f", 4096, 0, 0, "/v/s/._f"},
        {"side file of a bare name", 2, 0, "f", 4096, 0, 0, "._f"},
        {"253-byte base name kept", 2, 0, "/v/" + name253, 4096, 0, 0, "/v/._" + name253},
        {"254-byte base name too long", 2, 0, "/v/" + name254, 4096, -1, TLIB_ERR_NAME_TOO_LONG, ""},
        // "/v/s/._f" is 8 bytes and its NUL the ninth.
        {"result fits exactly", 2, 0, "/v/s/f", 9, 0, 0, "/v/s/._f"},
        {"result one byte over", 2, 0, "/v/s/f", 8, -1, TLIB_ERR_NAME_TOO_LONG, ""},
        {"kind 0: no room at all", 0, 1, "/v/s/f", 0, -1, TLIB_ERR_NAME_TOO_LONG, ""},
        {"kind 0: a negative size", 0, 0, "/v/s/f", -1, -1, TLIB_ERR_NAME_TOO_LONG, ""},
        {"folder of layout 0", 3, 0, "/v/s/f", 4096, 0, 0, "/v/s/@eaDir/f"},
        {"folder of layout 1", 3, 1, "/v/s/f", 4096, 0, 0, "/v/s/@eaDir"},
        // Counted as "/v/s/@eaDir/f" in either layout.
        {"folder just fits", 3, 1, "/v/s/f", 14, 0, 0, "/v/s/@eaDir"},
        {"folder one byte over", 3, 1, "/v/s/f", 13, -1, TLIB_ERR_NAME_TOO_LONG, ""},
        {"folder: no room at all", 3, 1, "/v/s/f", 0, -1, TLIB_ERR_NAME_TOO_LONG, ""},
        {"folder: a negative size", 3, 0, "/v/s/f", -5, -1, TLIB_ERR_NAME_TOO_LONG, ""},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.what);
        // At least one byte is allocated so that a row with a zero or negative size still hands
        // over a real buffer, while cbOut itself goes to the builder unchanged. The filling of 'X'
        // makes a result without its NUL compare unequal.
        std::vector<char> out(static_cast<size_t>(std::max(c.cbOut, 1)), 'X');
        // Both error places are cleared for each row, or a code left by the row before could
        // satisfy the checks below.
        TLIBCErrSetCode(0);
        errno = 0;
        // Kinds 0 and 1 share the last branch and are handed on as the final argument of
        // TARVEAPathByType.
        const int r = c.kind == 2   ? TARVEAADPath(c.path.c_str(), out.data(), c.cbOut)
                      : c.kind == 3 ? TARVEADirPath(c.layout, c.path.c_str(), out.data(), c.cbOut)
                                    : TARVEAPathByType(c.layout, c.path.c_str(), "TarvEAStream", out.data(),
                                                       c.cbOut, c.kind);
        // Kept at once, because the checks that follow may themselves change errno.
        const int err = errno;
        EXPECT_EQ(r, c.result);
        if (r == 0) {
            EXPECT_EQ(std::string(out.data()), c.out);
            continue;
        }
        EXPECT_EQ(TLIBCErrGet(), c.code);
        // The rows of kind 2 check only the library's own code; for the other builders a name too
        // long must show in errno as well.
        if (c.code == TLIB_ERR_NAME_TOO_LONG && c.kind != 2) {
            EXPECT_EQ(err, ENAMETOOLONG);
        }
    }
    char out[64];
    // Here 2 is the type argument of TARVEAPathByType itself, which takes only 0 and 1 in the rows
    // above. It is not the 2 of PathCase, which picks another function.
    EXPECT_EQ(TARVEAPathByType(1, "f", "TarvEAStream", out, sizeof out, 2), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

class EaLocationFiles : public ::testing::Test {
protected:
    void SetUp() override { tmpfs_ = fstest::Tmpfs("/volume1"); }
    // Held by pointer because the mount is made in SetUp; it lasts until the fixture is destroyed,
    // after TearDown has run.
    std::unique_ptr<fstest::Mount> tmpfs_;
};

TEST_F(EaLocationFiles, SideFileCheck)
{
    MakeDirs("/volume1/s");
    WriteFile("/volume1/s/f", "data");
    WriteFile("/volume1/s/._f", kAdMagic + "rest");
    WriteFile("/volume1/s/._bad", "\x00\x05\x16\x08xxxx");
    // No file "alone" is written, so the magic is right and only the missing data file decides the
    // answer.
    WriteFile("/volume1/s/._alone", kAdMagic);
    // With nothing after "._" there is no data file name to look for, and the answer is the same
    // as for a side file left alone.
    WriteFile("/volume1/s/._", kAdMagic);
    // The data file is a link whose target does not exist. Its side file must still count as
    // valid, so the link itself is what has to be found, not its target.
    ASSERT_EQ(symlink("/volume1/nowhere", "/volume1/s/dangling"), 0);
    WriteFile("/volume1/s/._dangling", kAdMagic);
    // The FIFO and the link below each get a data file of their own, so that the answer cannot
    // come from a missing one.
    ASSERT_EQ(mkfifo("/volume1/s/._fifo", 0666), 0);
    WriteFile("/volume1/s/fifo", "x");
    // The target is a valid side file. Following the link would give TARV_EA_AD_VALID, so the
    // expected bad magic shows that it was not followed.
    ASSERT_EQ(symlink("/volume1/s/._f", "/volume1/s/._link"), 0);
    WriteFile("/volume1/s/link", "x");
    WriteFile("/volume1/s/._short", "\x00\x05");
    WriteFile("/volume1/s/short", "x");

    // "f" has no "._" in front, and that alone settles its row. A side file that is not there
    // gives the same answer as one with a wrong head, not an error.
    const struct {
        const char *path;
        int result;
    } cases[] = {
        {"/volume1/s/f", TARV_EA_AD_NOT_AD},
        {"/volume1/s/._bad", TARV_EA_AD_BAD_MAGIC},
        {"/volume1/s/._short", TARV_EA_AD_BAD_MAGIC},
        {"/volume1/s/._missing", TARV_EA_AD_BAD_MAGIC},
        {"/volume1/s/._alone", TARV_EA_AD_ALONE},
        {"/volume1/s/._", TARV_EA_AD_ALONE},
        {"/volume1/s/._dangling", TARV_EA_AD_VALID},
        {"/volume1/s/._f", TARV_EA_AD_VALID},
        // A FIFO must not block the caller, and a link is not followed.
        {"/volume1/s/._fifo", TARV_EA_AD_BAD_MAGIC},
        {"/volume1/s/._link", TARV_EA_AD_BAD_MAGIC},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(TARVEACheckADFile(c.path), c.result);
    }
    // An empty or null path has an answer of its own, apart from all those of the table.
    EXPECT_EQ(TARVEACheckADFile(""), TARV_EA_AD_ERROR);
    EXPECT_EQ(TARVEACheckADFile(nullptr), TARV_EA_AD_ERROR);
}

TEST(EaLocationNtfs, SideFilesOnARealNtfsVolume)
{
    tarvtest::NtfsVolume ntfs("/volumeUSB1/usbshare1");
    EXPECT_EQ(TARVGetFSType("/volumeUSB1/usbshare1", 0), FS_TYPE_NTFS);
    WriteFile("/volumeUSB1/usbshare1/photo.jpg", "jpeg");
    char ad[4096];
    // The side file's name comes from the builder, so this also checks that the builder and the
    // check agree on where a side file lies.
    ASSERT_EQ(TARVEAADPath("/volumeUSB1/usbshare1/photo.jpg", ad, sizeof ad), 0);
    WriteFile(ad, kAdMagic);
    EXPECT_EQ(TARVEACheckADFile(ad), TARV_EA_AD_VALID);
    // Only the data file goes; the untouched side file must now be reported as alone, so the
    // answer follows the folder's present state.
    unlink("/volumeUSB1/usbshare1/photo.jpg");
    EXPECT_EQ(TARVEACheckADFile(ad), TARV_EA_AD_ALONE);
}

class EaMkdir : public EaLocationFiles {
protected:
    void SetUp() override
    {
        // The mount has to come first: a share made before it would lie hidden beneath the new
        // file system.
        EaLocationFiles::SetUp();
        acl_ = std::make_unique<tarvtest::StandIn>(tarvtest::InstallStandIn("/usr/tarv/bin/tarvacltool"));
        // Each test counts its own calls: an earlier test of the same program called the
        // stand-in at the same path.
        tarvtest::StandInCallsForget();
        MakeDirs("/volume1/share");
        // With this umask a plain mkdir of mode 0777 gives 0755. The tests expect 0777, so they
        // fail if the mode is left to mkdir alone.
        umask_ = umask(022);
    }
    // The umask belongs to the whole process and would otherwise carry over into later tests.
    void TearDown() override { umask(umask_); }
    // Looks at the entry itself, not at a link's target, and drops the file type bits. If lstat
    // fails, the failure is recorded and 0 comes back from the zeroed structure.
    static mode_t Mode(const std::string &path)
    {
        struct stat st{};
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
    std::unique_ptr<tarvtest::StandIn> acl_;
    mode_t umask_ = 0;
};

TEST_F(EaMkdir, NewFolderGetsModeAndAclExistingOneIsLeftAlone)
{
    ASSERT_EQ(TARVEAMkdir(0, "/volume1/share/@eaDir"), 0);
    EXPECT_EQ(Mode("/volume1/share/@eaDir"), 0777u);
    EXPECT_EQ(acl_->CommandLines(), std::vector<std::string>{"-set-eadir-acl /volume1/share/@eaDir"});

    // The mode 0700 serves as a mark. A second make through EAMkdirWithAcl must succeed without
    // setting 0777 again, and the call count must stay at one.
    ASSERT_EQ(chmod("/volume1/share/@eaDir", 0700), 0);
    EXPECT_EQ(EAMkdirWithAcl("/volume1/share/@eaDir"), 0);
    EXPECT_EQ(Mode("/volume1/share/@eaDir"), 0700u);
    EXPECT_EQ(acl_->Calls().size(), 1u);
}

TEST_F(EaMkdir, WithParentMakesTheEaDirFirst)
{
    ASSERT_EQ(TARVEAMkdir(1, "/volume1/@eaDir/share"), 0);
    EXPECT_EQ(Mode("/volume1/@eaDir"), 0777u);
    EXPECT_EQ(Mode("/volume1/@eaDir/share"), 0777u);
    // The order of the command lines counts as well: the parent gets its ACL before the folder
    // inside it.
    EXPECT_EQ(acl_->CommandLines(), (std::vector<std::string>{"-set-eadir-acl /volume1/@eaDir",
                                                              "-set-eadir-acl /volume1/@eaDir/share"}));
}

TEST_F(EaMkdir, OnlyMetadataFoldersAreMade)
{
    // Without the parent flag the last part of the path must be "@eaDir"; with it, the part before
    // the last. So "/volume1/share/@eaDir" is good with 0 but refused with 1, where "share" stands
    // in the parent's place.
    for (const auto &[withParent, path] : std::vector<std::pair<int, std::string>>{
             {0, "/tmp/x"}, {1, "/tmp/x"}, {0, "/volume1/share/@eaDir2"}, {1, "/volume1/share/@eaDir"}}) {
        SCOPED_TRACE(path);
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVEAMkdir(withParent, path.c_str()), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    // A refusal must come before any work: no folder is left behind and the ACL tool is not run.
    EXPECT_FALSE(Exists("/tmp/x"));
    EXPECT_FALSE(Exists("/volume1/share/@eaDir"));
    EXPECT_TRUE(acl_->Calls().empty());
    EXPECT_EQ(TARVEAMkdir(0, nullptr), -1);
    // The text is matched as the library logs it, the argument's name included, so it has to
    // change together with the log line.
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != szEADirPath)=[0]"));
}

TEST_F(EaMkdir, MadeAsRootAndTheCallersUserComesBack)
{
    // Only the effective user changes, so the process can become root again. Results are kept in
    // variables and checked after the return to root, because a failed assertion in between would
    // leave the later tests running as user 1000.
    ASSERT_EQ(seteuid(1000), 0);
    const int made = TARVEAMkdir(0, "/volume1/share/@eaDir");
    const uid_t after = geteuid();
    TLIBCErrSetCode(0);
    // "/volume1/missing" does not exist, so the parent "@eaDir" cannot be made either. The user
    // must come back on this path too.
    const int failed = TARVEAMkdir(1, "/volume1/missing/@eaDir/f");
    const uid_t afterFailure = geteuid();
    ASSERT_EQ(seteuid(0), 0);

    EXPECT_EQ(made, 0);
    EXPECT_EQ(after, 1000u);
    struct stat st{};
    ASSERT_EQ(stat("/volume1/share/@eaDir", &st), 0);
    // The caller was user 1000, yet the folder belongs to root.
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_MKDIR);
    EXPECT_EQ(afterFailure, 1000u);
}

TEST_F(EaMkdir, InvisibleOnHfsPlus)
{
    tarvtest::FsDouble hfs;
    // Only the parent is presented as HFS+; the folder made below it is expected to be treated as
    // lying on the same file system.
    hfs.PresentAs("/volume1/mac", tarvtest::kMagicHfsPlus);
    MakeDirs("/volume1/mac");
    ASSERT_EQ(TARVEAMkdir(0, "/volume1/mac/@eaDir"), 0);
    // Finder information is 32 bytes with the flags as a big-endian word at bytes 8 and 9. 0x40 in
    // byte 8 is therefore 0x4000, the invisible bit, and all else must stay zero.
    std::string finder(32, '\0');
    finder[8] = 0x40;
    EXPECT_EQ(hfs.Attributes("/volume1/mac/@eaDir")["com.apple.FinderInfo"], finder);

    // Elsewhere no Finder information is set.
    ASSERT_EQ(TARVEAMkdir(0, "/volume1/share/@eaDir"), 0);
    EXPECT_TRUE(hfs.Attributes("/volume1/share/@eaDir").empty());
}

// The user swaps the folder just made (the moment its mode is set) for a link to a folder
// presented as HFS+; the ACL tool's stand-in waits until the swap shows. The file system
// is the made folder's own: no Finder information is asked for, and the make succeeds.
TEST_F(EaMkdir, FileSystemOfTheFolderMadeNotOfItsName)
{
    tarvtest::FsDouble hfs;
    hfs.PresentAs("/volume1/mac", tarvtest::kMagicHfsPlus);
    MakeDirs("/volume1/mac/x");
    ASSERT_EQ(chmod("/volume1/share", 0777), 0);
    const std::string made = "/volume1/share/@eaDir";
    // The wait ends when the link appears, or after 200 rounds of a hundredth of a second, so a
    // swap that never comes makes the test fail rather than hang.
    acl_->Script("i=0; while [ ! -L '" + made + "' ] && [ $i -lt 200 ]; do sleep 0.01; i=$((i+1)); done");
    // Lets the swap happen once. Later attribute events for the same name would otherwise rename
    // the link as well.
    bool done = false;
    // The watch is on the parent, so an event about the folder's entry carries a name, and one
    // about the parent itself has a length of 0 and is passed over. 1 is handed back only when
    // both the rename and the link succeeded.
    tarvtest::Swapper user({{"/volume1/share", IN_ATTRIB}}, [&](const std::string &, const inotify_event &e) {
        if (done || e.len == 0 || strcmp(e.name, "@eaDir") != 0)
            return 0;
        done = true;
        return rename(made.c_str(), (made + ".moved").c_str()) == 0 && symlink("/volume1/mac/x", made.c_str()) == 0 ? 1
                                                                                                                     : 0;
    });
    ASSERT_TRUE(user.ready());
    EXPECT_EQ(TARVEAMkdir(0, made.c_str()), 0);
    EXPECT_EQ(user.Finish(), 1) << "the user never swapped";
    // Both places are looked at: the folder the link leads to and the one really made, now under
    // its new name.
    EXPECT_TRUE(hfs.Attributes("/volume1/mac/x").empty());
    EXPECT_TRUE(hfs.Attributes(made + ".moved").empty());
}

TEST(EaLocation, HiddenFolderNames)
{
    // The first check takes a path that begins with "/" and judges its last part, a closing slash
    // dropped; otherwise the text has to be the name itself, so "v/@eaDir" fails. The second check
    // takes bare names only. "@EADIR" shows that case does not matter, and "@eaDir2" that a longer
    // name is no match.
    const struct {
        const char *name;
        int dir, dirName;
    } cases[] = {
        {"/v/s/@EADIR", 1, 0},  // as a name it begins with "/"
        {"/v/s/@tmp/", 1, 0},   {"@tmp", 1, 1},     {"@eaDir", 1, 1}, {"@eaDir2", 0, 0},
        {"v/@eaDir", 0, 0},     {".x", 0, 0},       {"x", 0, 0},      {"", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TARVEAIsHiddenDir(c.name), c.dir);
        EXPECT_EQ(TARVEAIsHiddenDirName(c.name), c.dirName);
    }
    // Null is an error, kept apart from the 0 that means not hidden.
    EXPECT_EQ(TARVEAIsHiddenDir(nullptr), -1);
    EXPECT_EQ(TARVEAIsHiddenDirName(nullptr), -1);

    TLIBSZLIST *list = TLIBCSzListAlloc(64);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(TARVEAHiddenDirListGet(&list), 0);
    // Asserted, not merely expected, since the two reads below need both items to be there. The
    // order of the names is checked too.
    ASSERT_EQ(list->nItem, 2);
    EXPECT_STREQ(TLIBCSzListGet(list, 0), "@eaDir");
    EXPECT_STREQ(TLIBCSzListGet(list, 1), "@tmp");
    TLIBCSzListFree(list);
    EXPECT_EQ(TARVEAHiddenDirListGet(nullptr), -1);
}

}  // namespace
