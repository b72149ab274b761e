/*
 * Checks the calls that read shares: listing and looking them up, their locks, recycle bins,
 * reserved names, the share map, and the paths of index and metadata files. The fixture writes one
 * configuration, makes the folders it names and readies the lock folder; the tests then compare
 * results and error codes with tables. Settings that a process reads once are tested in a forked
 * child. The lock test also forks, to have a second process hold the lock. The last test covers
 * the volume path parsing that the readers depend on.
 */
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "share_fixture.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/lock.h"
#include "tarv/share.h"
#include "tarv/volume.h"

namespace {

using shares::ShareOwner;

// The sections are not in sorted order, so a sorted listing shows real sorting. "usbdir" lies on a
// USB volume but below another share's folder, and "Locked" and "mounted" differ in their
// encryption value; the filter tests depend on both.
const char *kConf =
    "[global]\n"
    "\tworkgroup=WG\n"
    "[music]\n"
    "\tpath=/volume1/music\n"
    "[photo]\n"
    "\tpath=/volume1/photo\n"
    "[data]\n"
    "\tpath=/volume1/data\n"
    "[homes]\n"
    "\tpath=/volume1/homes\n"
    "[usbshare1-1]\n"
    "\tpath=/volumeUSB1/usbshare1-1\n"
    "[usbdir]\n"
    "\tpath=/volumeUSB1/usbshare1-1/dir\n"
    "[satashare1]\n"
    "\tpath=/volumeSATA1/satashare1-1\n"
    "[Locked]\n"
    "\tpath=/volume1/locked\n"
    "\tencryption=show\n"
    "[mounted]\n"
    "\tpath=/volume1/mounted\n"
    "\tencryption=yes\n";

// Runs body in a fresh child (the support answers are kept per process); its exit
// status.
int InChild(const std::function<int()> &body)
{
    // The body's result travels as an exit status, which keeps only 8 bits, so it must lie between
    // 0 and 255. A child ended by a signal gives -1. _exit leaves without running the test
    // program's exit handlers a second time.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ShareReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        shares::Write(kConf, "maxdisks=\"4\"\nsupportphoto=\"yes\"\n");
        for (const char *d : {"/volume1/music", "/volume1/photo", "/volume1/data", "/volume1/homes",
                              "/volumeUSB1/usbshare1-1/dir", "/volumeSATA1/satashare1-1", "/volume1/locked",
                              "/volume1/mounted"})
            tarvtest::MakeDirs(d);
        ASSERT_EQ(TLIBCFileLockCheckDir(), 0);
    }
    // Drops locks that a test still holds when a fatal assertion ends it early.
    void TearDown() override { TLIBCFileLockCloseAll(); }

    static std::vector<std::string> Enum(int filter, int *result)
    {
        // The list is passed by address, so the call may replace it; that is why the pointer is
        // tested again before use. The names are copied into strings before the list is freed.
        TLIBSZLIST *list = TLIBCSzListAlloc(512);
        *result = TARVShareEnum(&list, filter);
        std::vector<std::string> names;
        for (int i = 0; list != nullptr && i < list->nItem; ++i)
            names.push_back(TLIBCSzListGet(list, i));
        TLIBCSzListFree(list);
        return names;
    }
};

TEST_F(ShareReader, EnumerationFilters)
{
    using V = std::vector<std::string>;
    // The rows can be read against each other: 0x307 without 0x100 is 0x207, and exactly "Locked"
    // drops out, the one share that 0x100 alone gives. "Locked" stands between "homes" and
    // "mounted", so the order ignores case.
    struct Case {
        int filter;
        V names;
    } cases[] = {
        {0x307, {"data", "homes", "Locked", "mounted", "music", "photo", "satashare1", "usbdir", "usbshare1-1"}},
        {0x207, {"data", "homes", "mounted", "music", "photo", "satashare1", "usbdir", "usbshare1-1"}},
        {0x4, {"satashare1"}},
        {0x100, {"Locked"}},
        {0x2, {"usbshare1-1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        // No call is expected to return -2, so a result that was never set shows up.
        int result = -2;
        EXPECT_EQ(Enum(c.filter, &result), c.names);
        EXPECT_EQ(result, static_cast<int>(c.names.size()));
    }
    int result = -2;
    // A filter of 0 gives an empty list and 0, just as a filter without matches might; the error
    // code is what marks it as a bad parameter.
    EXPECT_TRUE(Enum(0, &result).empty());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    ShareOwner share;
    // Names are found whatever their case, and the share comes back with the name as the
    // configuration spells it.
    ASSERT_EQ(TARVShareGet("MUSIC", &share.p), 0);
    EXPECT_STREQ(share.p->szName, "music");
    EXPECT_EQ(TARVShareGet("none", &share.p), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_NOT_FOUND);
    char path[64];
    ASSERT_EQ(TARVSharePathGet("Photo", path, sizeof path), 0);
    EXPECT_STREQ(path, "/volume1/photo");
    ASSERT_EQ(TARVShareNamePathGet("/volume1/music", path, sizeof path), 0);
    EXPECT_STREQ(path, "/volume1");
    EXPECT_EQ(ShareIsUSBShare("usbshare1-1"), 1);
    // Lying on a USB volume is not enough: "usbdir" is a folder inside the share "usbshare1-1" and
    // does not count as a USB share.
    EXPECT_EQ(ShareIsUSBShare("usbdir"), 0);
    EXPECT_EQ(ShareIsESATAShare("satashare1"), 1);
    EXPECT_EQ(ShareIsESATAShare("data"), 0);
}

TEST_F(ShareReader, LocksAreSharedCountedAndBounded)
{
    // The caller's own shared lock is counted.
    ASSERT_EQ(TLIBCFileLock(TLIB_LOCK_SMB | LOCK_SH | LOCK_NB, 5), 0);
    ShareOwner share;
    EXPECT_EQ(TARVShareGet("data", &share.p), 0);
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_SMB), 0);

    // One pipe tells the parent that the child has the lock, the other keeps the child holding it
    // until the parent has finished its check.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // The child inherits the parent's open descriptors and closes its lock files first, so
        // that the lock it takes next is its own.
        TLIBCFileLockCloseAll();
        const char ok = TLIBCFileLock(TLIB_LOCK_SMB | LOCK_EX | LOCK_NB, 5) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char ok = 0;
    // Blocks until the child has reported; without that the parent could ask for the lock before
    // it is taken.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TARVShareGet("data", &share.p), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LOCK);
    // The read must wait for the lock before it gives up. Only a lower bound is set, since a slow
    // machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    (void)!write(release[1], "x", 1);
    int status = 0;
    // Once the child has ended, its lock is gone with it, so the calls below find the lock free.
    waitpid(holder, &status, 0);

    // Every failing path let go of what it took: the next calls take the lock again.
    EXPECT_EQ(TARVShareGet("none", &share.p), -1);
    EXPECT_EQ(TARVShareGet("data", &share.p), 0);
    EXPECT_EQ(TLIBCFileLock(TLIB_LOCK_SMB | LOCK_EX | LOCK_NB, 0), 0);
    EXPECT_EQ(TLIBCFileUnlock(TLIB_LOCK_SMB), 0);
}

TEST_F(ShareReader, RecycleBinPaths)
{
    // The bin is a whole path component right below the share, so "#recycled" and "x/#recycle" do
    // not count. In "homes" it lies in a user's home, one level down as in "homes/u1" or deeper
    // below "@DH-D". A path outside the known shares gives 0.
    struct Case {
        const char *path;
        int result;
    } cases[] = {
        {"/volume1/data/#recycle/x", 1},
        {"/volume1/data/#recycle", 1},
        {"/volume1/data/#recycled", 0},
        {"/volume1/data/x/#recycle", 0},
        {"/volume1/homes/u1/#recycle", 1},
        {"/volume1/homes/@DH-D/1/u/#recycle/x", 1},
        {"/volume1/homes/u1/x/#recycle", 0},
        {"/volume9/none/#recycle", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TARVShareIsShareRecycle(c.path), c.result) << c.path;
    // Here 0 does not just mean "no": the error code is set as well.
    EXPECT_EQ(TARVShareIsShareRecycle("/"), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(ShareReader, FolderState)
{
    // A file and a missing path both give 0, so the result tells only whether a folder is there.
    tarvtest::WriteFile("/volume1/data/file", "x");
    EXPECT_EQ(TARVShareCheckFolderState("/volume1/data"), 1);
    EXPECT_EQ(TARVShareCheckFolderState("/volume1/data/file"), 0);
    EXPECT_EQ(TARVShareCheckFolderState("/volume1/missing"), 0);
    EXPECT_EQ(TARVShareCheckFolderState("/"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(ShareReader, ReservedNameClasses)
{
    // The class depends on the settings as well as the name: "data" is free elsewhere but gives 8
    // when maxdisks is 0, and "photo" is reserved only while supportphoto is "yes". That match is
    // exact, as "Photo" gives 0.
    struct Case {
        const char *defaults;
        const char *name;
        int cls;
    } cases[] = {
        {"maxdisks=\"4\"\n", "usbshare1-2", 10},
        {"maxdisks=\"4\"\n", "satabackup", 18},
        {"maxdisks=\"4\"\n", "homes", 2},
        {"maxdisks=\"4\"\n", "a@b", 2},
        {"maxdisks=\"4\"\n", "@x@", 0},
        {"maxdisks=\"4\"\nsupportphoto=\"yes\"\n", "photo", 1},
        {"maxdisks=\"4\"\nsupportphoto=\"no\"\n", "photo", 0},
        {"maxdisks=\"4\"\nsupportphoto=\"yes\"\n", "Photo", 0},
        {"maxdisks=\"0\"\n", "data", 8},
        {"maxdisks=\"0\"\n", "usbshare1", 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.defaults);
        // Written before the fork, so the new child reads this row's settings and not an answer
        // kept from an earlier row.
        shares::WriteDefaults(c.defaults);
        EXPECT_EQ(InChild([&] { return ShareNameReservedTypeGet(c.name); }), c.cls);
    }
}

TEST_F(ShareReader, ShareMapSections)
{
    tarvtest::WriteFile("/usr/tarv/etc/share_right.map",
                        "[disk|1]\n\tguid=real\n"
                        "[real]\n\tdisplay name=data\n\tpath=/volumeUSB2/usbshare2\n\tread list=u1\n"
                        "[fresh]\n\tdisplay name=brandnew\n\tpath=/volumeUSB3/usbshare3\n"
                        "[A]\n\tguid=B\n"
                        "[B]\n\tguid=A\n"
                        "[blank]\n\tdisplay name=\n\tpath=/v\n");
    ShareOwner share;
    // "disk|1" has only a guid, which leads to the section "real". Its display name "data" is also
    // a configured share, hence 2 and the "exists" code. The path still comes from the map, not
    // from the share of that name.
    EXPECT_EQ(TARVShareMapGet("disk|1", &share.p), 2);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_EXISTS);
    ASSERT_NE(share.p, nullptr);
    EXPECT_STREQ(share.p->szName, "data");
    EXPECT_STREQ(share.p->szPath, "/volumeUSB2/usbshare2");
    EXPECT_STREQ(share.p->szROList, "u1");
    EXPECT_EQ(TARVShareMapGet("fresh", &share.p), 1);
    ASSERT_NE(share.p, nullptr);
    EXPECT_STREQ(share.p->szName, "brandnew");

    // A separate owner that starts without a share, so the null checks show that the call hands
    // nothing out.
    ShareOwner none;
    // "A" and "B" point at each other; the lookup must end and report nothing found, not follow
    // them forever.
    EXPECT_EQ(TARVShareMapGet("A", &none.p), 0);
    EXPECT_EQ(none.p, nullptr);
    EXPECT_EQ(TARVShareMapGet("blank", &none.p), 0);
    EXPECT_EQ(none.p, nullptr);
    EXPECT_EQ(TARVShareMapGet("missing", &none.p), 0);
    EXPECT_EQ(TARVShareMapGet("", &none.p), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(ShareReader, FileIndexPathsAndMetadataPaths)
{
    char out[4096];
    const std::string db = "/volume1/@eaDir/photo/TARV@.fileindexdb";
    // The result is the length of the path without its null byte, or -1 when the share does not
    // exist.
    EXPECT_EQ(TARVShareFindexDBPathGet("photo", out, sizeof out), static_cast<int>(db.size()));
    EXPECT_EQ(out, db);
    const std::string queue = "/volume1/@eaDir/photo/TARV@file_index_queue";
    // The path takes the share's name from the configuration: "PHOTO" is found and gives a folder
    // "photo".
    EXPECT_EQ(TARVShareFindexQueuePathGet("PHOTO", out, sizeof out), static_cast<int>(queue.size()));
    EXPECT_EQ(out, queue);
    EXPECT_EQ(TARVShareFindexDBPathGet("none", out, sizeof out), -1);

    const std::string dir = "/volume1/share/";
    struct Case {
        // Layout 1 appends "@" and the stream name to the file name, while layout 0 uses a folder
        // per file. "@TarvEAStream" has 13 bytes, so in layout 1 a name of 242 bytes just reaches
        // 255, the longest name ext4 takes; longer names are shortened. In the 250-byte case 9 *
        // 97 = 873, and 873 % 60 = 33 is the "x" in the marker table below.
        int layout;
        std::string path, expected;
    } cases[] = {
        {1, dir + "photo.jpg", dir + "@eaDir/photo.jpg@TarvEAStream"},
        {0, dir + "photo.jpg", dir + "@eaDir/photo.jpg/TarvEAStream"},
        {1, dir + "dir/", dir + "@eaDir/dir@TarvEAStream"},
        {1, "a.txt", "@eaDir/a.txt@TarvEAStream"},
        {1, dir + std::string(242, 'n'), dir + "@eaDir/" + std::string(242, 'n') + "@TarvEAStream"},
        // 250 bytes, no "." in the last 6: the bytes from the 242nd sum to 9 * 'a'.
        {1, dir + std::string(241, 'c') + std::string(9, 'a'),
         dir + "@eaDir/" + std::string(241, 'c') + "x@TarvEAStream"},
        {0, dir + std::string(250, 'n'), dir + "@eaDir/" + std::string(250, 'n') + "/TarvEAStream"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.substr(0, 40));
        ASSERT_EQ(EAPath(c.layout, c.path.c_str(), "TarvEAStream", out, sizeof out), 0);
        EXPECT_EQ(out, c.expected);
    }
    // 246 'b' and ".jpg": the marker is made from bytes 242 to 250 (5 'b' and ".jpg").
    const std::string named = dir + std::string(246, 'b') + ".jpg";
    // The sum is 490 + 367 = 857, and 857 % 60 = 17 picks "h". The extension is kept, so only 237
    // "b" remain: 237 + 1 + 4 = 242 bytes.
    long sum = 5 * 'b' + '.' + 'j' + 'p' + 'g';
    const char *markers = "1234567890abcdefghijklmnopqrstuvwxyz-_=+';[]{}~`.!@#$%^&*() ";
    ASSERT_EQ(EAPath(1, named.c_str(), "s", out, sizeof out), 0);
    EXPECT_EQ(out, dir + "@eaDir/" + std::string(237, 'b') + markers[sum % 60] + ".jpg@s");
    // Bytes of 0x80 and above count as negative; the marker is still one of the table.
    const std::string wide = dir + std::string(241, 'c') + std::string(9, '\xff');
    ASSERT_EQ(EAPath(1, wide.c_str(), "s", out, sizeof out), 0);
    // Nine bytes of -1 add up to -9, and in C++ the remainder stays negative. Adding 60 gives 51,
    // an index inside the table of 60.
    EXPECT_EQ(out, dir + "@eaDir/" + std::string(241, 'c') + markers[((-9 % 60) + 60) % 60] + "@s");

    // The full path needs 26 characters, more than the 20 bytes offered. Both the library's error
    // code and errno are set.
    EXPECT_EQ(EAPath(1, "/v/s/f", "TarvEAStream", out, 20), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NAME_TOO_LONG);
    EXPECT_EQ(errno, ENAMETOOLONG);
    // Layout 0 names the folder of the one file, layout 1 the "@eaDir" that the files of a folder
    // share.
    ASSERT_EQ(TARVEADirPath(0, "/v/s/f", out, sizeof out), 0);
    EXPECT_STREQ(out, "/v/s/@eaDir/f");
    ASSERT_EQ(TARVEADirPath(1, "/v/s/f", out, sizeof out), 0);
    EXPECT_STREQ(out, "/v/s/@eaDir");
    EXPECT_EQ(TARVEADirPath(1, "", out, sizeof out), -1);
    EXPECT_EQ(errno, ENOENT);
}

// What the share readers rely on of the volume paths and the expansion-unit support.
TEST(StorageForShares, VolumePathForms)
{
    struct Case {
        const char *path;
        int result;
        const char *root;
    } cases[] = {
        {"/volume1/music", 0, "/volume1"},
        {"/volumeUSB1/usbshare1-1/dir", 0, "/volumeUSB1/usbshare1-1"},
        {"/volumeSATA1/satashare1-1", 0, "/volumeSATA1/satashare1-1"},
        {"/tmp/x", -1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        VOLUME_PATH_INFO info{};
        ASSERT_EQ(TARVVolumePathParse(c.path, &info), c.result);
        // The root is compared only where parsing is meant to succeed. USB and SATA volumes have a
        // root of two components, a plain volume one of a single component.
        if (c.root != nullptr) {
            EXPECT_STREQ(info.szRootPath, c.root);
        }
    }
}

}  // namespace
