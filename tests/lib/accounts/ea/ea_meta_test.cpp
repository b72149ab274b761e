// Metadata that follows a renamed or deleted file, the opening of a stream by path and the
// upgrade of the old forms, on real volumes with the real index queues.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../../storage/fs/fs_fixture.h"
#include "../index/index_fixture.h"
#include "fs_double.h"
#include "ntfs_volume.h"
#include "tarv/ea.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/file_stat.h"
#include "tarv/fs.h"
#include "tarv/index.h"
#include "tarv/platform.h"
#include "planted.h"
#include "swapper.h"
#include "tarv_test.h"

using indextest::Queued;
using indextest::QueueOf;
using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// Eight bytes with the length spelled out, since the first is zero. It begins the side files
// written below as well as the files OldResource builds.
const std::string kAdMagic("\x00\x05\x16\x07\x00\x02\x00\x00", 8);

// What the platform's DOS-attribute entries were asked, "fcntl <path> <cmd>" or
// "call <path> <cmd>", and the attribute word the layer reports.
std::mutex g_mu;
// The recorders append under g_mu, and Recorder::Calls empties the list under the same lock.
std::vector<std::string> g_calls;
// Added to the attributes of each successful stat through the replaced platform entry. It stays
// set until a test or a new Recorder clears it.
uint32_t g_attrWord = 0;

// Reads the kernel's link for the descriptor, so a file renamed since it was opened shows its
// present name. readlink writes no NUL, which is why the string is built from the returned length;
// a failure gives "?".
std::string FdPath(int fd)
{
    char buf[PATH_MAX];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    return n < 0 ? "?" : std::string(buf, static_cast<size_t>(n));
}
// Notes the request and then fails it, so no real attribute is touched. Tests that expect success
// from the library therefore also show that this failure does not make the whole call fail.
int RecordFcntl(int fd, int command, long)
{
    std::lock_guard<std::mutex> l(g_mu);
    char c[16];
    snprintf(c, sizeof c, "0x%x", command);
    g_calls.push_back("fcntl " + FdPath(fd) + " " + c);
    errno = EINVAL;
    return -1;
}
int RecordCall(const char *path, int command)
{
    std::lock_guard<std::mutex> l(g_mu);
    char c[16];
    snprintf(c, sizeof c, "0x%x", command);
    // A descriptor's "/proc" name stands for the file it holds.
    const std::string self = "/proc/self/fd/";
    // The search from position 0 only tests the prefix. For "/proc/self/fd/7" the digits give 7,
    // and the recorded name is that of the file open as 7, so expectations need not know
    // descriptor numbers.
    const std::string named = std::string(path).rfind(self, 0) == 0 ? FdPath(atoi(path + self.size())) : path;
    g_calls.push_back("call " + named + " " + c);
    errno = ENOSYS;
    return -1;
}
int AttrFStat(int fd, int flags, TARVSTAT *st)
{
    // Goes to the default table, not to the current one, whose entry is this very function and
    // would call itself without end.
    const int r = TARVPlatformDefaultGet()->fileFStat(fd, flags, st);
    if (r == 0)
        st->attr |= g_attrWord;
    return r;
}

// Puts the recording entries in place for as long as the object lives. The calls and the attribute
// word are globals because the platform entries are plain function pointers and cannot carry an
// object with them.
class Recorder {
public:
    Recorder()
    {
        // Starts from a copy of the current table, so the entries not replaced here go on working
        // as before.
        TARV_PLATFORM p = *TARVPlatformGet();
        p.fileDosAttrFcntl = RecordFcntl;
        p.fileDosAttrPathSet = RecordCall;
        p.fileFStat = AttrFStat;
        TARVPlatformSet(&p);
        g_calls.clear();
        g_attrWord = 0;
    }
    ~Recorder() { TARVPlatformSet(nullptr); }
    // Hands the list over and leaves it empty, so each check sees only the calls made since the
    // last one. Tests also call it for that effect alone, just before the step they measure.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> l(g_mu);
        return std::exchange(g_calls, {});
    }
};

// The value of one attribute of a stream file; "<none>" when absent.
std::string Attribute(const std::string &streamPath, const std::string &name)
{
    const int fd = open(streamPath.c_str(), O_RDONLY);
    if (fd < 0)
        return "<no stream>";
    TARVEASTREAM *s = TARVEASOpen(fd, TARV_EAS_LOCK_READ);
    std::string value = "<none>";
    if (s != nullptr) {
        const int i = TARVEASSearch(s, name.c_str());
        if (i >= 0) {
            // The entry gives only a length and an offset; the value is read from the file by
            // them. Reading by length keeps zero bytes inside a value, such as those of "l\0bel".
            value.assign(s->entries[i].length, '\0');
            if (pread(fd, value.data(), value.size(), s->entries[i].offset) != static_cast<ssize_t>(value.size()))
                value = "<short>";
        }
        TARVEASClose(s);
    }
    // The descriptor was opened here and is closed here, after the stream that reads through it.
    close(fd);
    return value;
}

// Sets the access and the modification time alike, and of a link itself rather than its target. A
// failed assertion leaves only this helper, so the test goes on with the failure recorded.
void SetMtime(const std::string &path, time_t t, long nsec = 0)
{
    const struct timespec ts[2] = {{t, nsec}, {t, nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

mode_t Mode(const std::string &path)
{
    // The zeroed structure makes a failed lstat return 0, besides the failure it records. A link
    // is not followed.
    struct stat st{};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// An old resource file: AppleDouble version 2 with a Finder entry and an AFP entry.
std::string OldResource(uint16_t afpAttrs, uint16_t finderFlags, bool withAfp = true)
{
    // The head is 8 bytes of magic, 16 of filler and 2 for the count: 26 bytes. The descriptors
    // follow, then the entries' data in the same order.
    std::string f = kAdMagic + std::string(16, ' ');
    const uint16_t count = withAfp ? 2 : 1;
    // The count is big-endian like the rest of the format, so 2 is written as the bytes 0 and 2.
    f += std::string{char(count >> 8), char(count & 0xff)};
    // Writes the highest byte first, whatever the byte order of the machine: 50 becomes 0, 0, 0,
    // 50.
    auto put32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            f += char((v >> s) & 0xff);
    };
    // Each descriptor takes 12 bytes. With two entries the Finder data starts at 26 + 24 = 50 and
    // the AFP data at 50 + 32 = 82, and the file ends at 98. Without the AFP entry the Finder data
    // starts at 38 and the file ends at 70.
    const uint32_t finderAt = 26 + 12u * count, afpAt = finderAt + 32;
    // A descriptor is three numbers: the entry's kind, its offset in the file and its length. The
    // lengths must agree with the blocks appended below.
    put32(9), put32(finderAt), put32(32);
    if (withAfp)
        put32(14), put32(afpAt), put32(16);
    std::string finder(32, '\0');
    // The Finder flags are the word at bytes 8 and 9, so 0x4000 is stored as 0x40 and 0.
    finder[8] = char(finderFlags >> 8), finder[9] = char(finderFlags & 0xff);
    f += finder;
    if (withAfp) {
        std::string afp(16, '\0');
        // The attributes fill the low half of a four-byte big-endian number, hence bytes 2 and 3;
        // 0x0020 puts 0x20 into byte 3.
        afp[2] = char(afpAttrs >> 8), afp[3] = char(afpAttrs & 0xff);
        f += afp;
    }
    return f;
}

// A stream volume at "/volume1" with the indexed share "photo", the ACL tool's stand-in
// and the recording platform entries.
class EaMeta : public ::testing::Test {
protected:
    // Queue files left by an earlier test would be read as this test's own entries.
    void SetUp() override
    {
        unlink(TARV_MINDEX_QUEUE);
        unlink(QueueOf("photo").c_str());
    }
    // No queue file and an empty one both read as "", so a test can expect "" when nothing may be
    // queued.
    std::string MediaQueued() { return Exists(TARV_MINDEX_QUEUE) ? ReadFile(TARV_MINDEX_QUEUE) : ""; }
    void ClearQueues()
    {
        unlink(TARV_MINDEX_QUEUE);
        unlink(QueueOf("photo").c_str());
    }
    indextest::Volume volume_;
    tarvtest::StandIn acl_ = tarvtest::InstallStandIn("/usr/tarv/bin/tarvacltool");
    Recorder layer_;
};

TEST_F(EaMeta, RenameOnAStreamVolumeMovesTheMetadataAndQueuesBothIndexes)
{
    // The first number asks for the file index and the second for the media index. A null pointer
    // in their place queues both, as the other rows show.
    const int fileOnly[2] = {1, 0};
    const struct {
        const char *what;
        bool metadata;
        const int *pIndex;
        std::string fileQueue, mediaQueue;
        bool hfsPlus = false;
    } cases[] = {
        {"with metadata", true, nullptr, "N:b.jpg:a.jpg\n", "n:/volume1/photo/b.jpg:/volume1/photo/a.jpg\n"},
        {"without metadata", false, nullptr, "N:b.jpg:a.jpg\n", "n:/volume1/photo/b.jpg:/volume1/photo/a.jpg\n"},
        {"file index only", true, fileOnly, "N:b.jpg:a.jpg\n", ""},
        // Only a removal leaves the metadata to HFS+.
        {"on HFS+", true, nullptr, "N:b.jpg:a.jpg\n", "n:/volume1/photo/b.jpg:/volume1/photo/a.jpg\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Engaged only in the HFS+ row and destroyed at the end of each round, so the other rows
        // see the real file system.
        std::optional<tarvtest::FsDouble> fs;
        if (c.hfsPlus) {
            fs.emplace();
            fs->PresentAs("/volume1/photo", tarvtest::kMagicHfsPlus);
        }
        tarvtest::RemoveAll("/volume1/photo/@eaDir");
        ClearQueues();
        if (c.metadata) {
            WriteFile("/volume1/photo/@eaDir/a.jpg@TarvEAStream", "stream bytes");
            WriteFile("/volume1/photo/@eaDir/a.jpg@TarvResource", "resource bytes");
            WriteFile("/volume1/photo/@eaDir/a.jpg/TARV@thumb", "thumb");
            // The target already has a stream of its own, which the moved one must replace.
            WriteFile("/volume1/photo/@eaDir/b.jpg@TarvEAStream", "old target stream");
        }
        // Only the new name is given a data file: the call is made after the data file has been
        // renamed and deals with what belongs to it.
        WriteFile("/volume1/photo/b.jpg", "jpeg");
        // Throws away the calls recorded so far, so that the check at the end of the round sees
        // only the rename's.
        layer_.Calls();
        EXPECT_EQ(TARVEARename("/volume1/photo/a.jpg", "/volume1/photo/b.jpg", -1, c.pIndex), 0);
        if (c.metadata) {
            EXPECT_EQ(ReadFile("/volume1/photo/@eaDir/b.jpg@TarvEAStream"), "stream bytes");
            EXPECT_EQ(ReadFile("/volume1/photo/@eaDir/b.jpg@TarvResource"), "resource bytes");
            EXPECT_EQ(ReadFile("/volume1/photo/@eaDir/b.jpg/TARV@thumb"), "thumb");
            EXPECT_FALSE(Exists("/volume1/photo/@eaDir/a.jpg@TarvEAStream"));
            EXPECT_FALSE(Exists("/volume1/photo/@eaDir/a.jpg"));
        }
        // Both queues name the new path first and the old one second. The file index uses paths
        // relative to the share, while the media index uses full paths and a small "n".
        EXPECT_EQ(Queued("photo"), c.fileQueue);
        EXPECT_EQ(MediaQueued(), c.mediaQueue);
        // Exactly one request is made, on the file under its new name and through a descriptor. It
        // is there in each row, with or without metadata and whichever index is asked for.
        EXPECT_EQ(layer_.Calls(), std::vector<std::string>{"fcntl /volume1/photo/b.jpg 0x202"});
    }
    EXPECT_EQ(TARVEARename(nullptr, "/volume1/photo/b.jpg", -1, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// The metadata of a file renamed onto another volume (a tmpfs of the test's) is copied
// there and its source removed, as "mv" moved it: owner, mode and times kept. What cannot
// be moved whole stays at the source.
TEST_F(EaMeta, RenameAcrossDevicesMovesTheMetadata)
{
    // A mount of its own is another device, and rename cannot move files between devices. The
    // metadata can only arrive by being copied.
    auto second = fstest::Tmpfs("/volume2");
    const std::string srcEa = "/volume1/x/@eaDir", dstEa = "/volume2/y/@eaDir";
    // The last two rows cannot be moved whole: a file cannot take the place of a folder, and a
    // per-file folder holding another folder is not copied in part. Both must leave the source
    // complete.
    const struct {
        const char *what;
        std::vector<std::string> files;  // below srcEa
        const char *blocker;             // a folder below dstEa, or none
        bool moved;
    } cases[] = {
        {"a stream", {"a@TarvEAStream"}, nullptr, true},
        {"the per-file folder", {"a/TARV@thumb_S", "a/TARV@thumb_L"}, nullptr, true},
        {"both", {"a@TarvResource", "a@TarvEAStream", "a/TARV@thumb_S"}, nullptr, true},
        {"a folder at the target stream's name", {"a@TarvEAStream"}, "b@TarvEAStream", false},
        {"a folder inside the per-file folder", {"a/TARV@thumb_S", "a/sub/x"}, nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(srcEa);
        tarvtest::RemoveAll("/volume2/y");
        MakeDirs("/volume2/y");
        WriteFile("/volume2/y/b", "data");
        if (c.blocker != nullptr)
            MakeDirs(dstEa + "/" + c.blocker);
        for (const std::string &f : c.files) {
            WriteFile(srcEa + "/" + f, "bytes of " + f, 0640, tarvtest::kOtherUid, tarvtest::kUsersGid);
            // Set after the write, which would otherwise renew the time. An old, fixed value shows
            // up a copy that merely got the current time.
            SetMtime(srcEa + "/" + f, 1234567);
        }
        // The per-file folder has its own mode and owner, different in mode from the files inside,
        // so that its copy can be checked separately. Rows with only streams have no such folder.
        if (Exists(srcEa + "/a")) {
            ASSERT_EQ(chmod((srcEa + "/a").c_str(), 0751), 0);
            ASSERT_EQ(chown((srcEa + "/a").c_str(), tarvtest::kOtherUid, tarvtest::kUsersGid), 0);
        }
        const int result = TARVEARename("/volume1/x/a", "/volume2/y/b", FS_TYPE_EXT3, nullptr);
        if (!c.moved) {
            EXPECT_LT(result, 0);
            // Each source file must still have its contents, also those that could have been
            // copied before the obstacle was met.
            for (const std::string &f : c.files)
                EXPECT_EQ(ReadFile(srcEa + "/" + f), "bytes of " + f) << f;
            EXPECT_FALSE(Exists(dstEa + "/b")) << "no part of a failed move stays";
            if (c.blocker != nullptr) {
                // The "-A" option lists names with a leading dot too, so a temporary file left in
                // the blocking folder would be seen.
                EXPECT_EQ(tarvtest::Run({"/bin/ls", "-A", dstEa + "/" + c.blocker}).out, "");
            }
            continue;
        }
        EXPECT_EQ(result, 0);
        for (const std::string &f : c.files) {
            SCOPED_TRACE(f);
            std::string to = f;
            // Each listed name begins with "a", the source file's name, so changing one character
            // gives the target: "a/TARV@thumb_S" becomes "b/TARV@thumb_S".
            to.replace(0, 1, "b");
            const std::string moved = dstEa + "/" + to;
            EXPECT_EQ(ReadFile(moved), "bytes of " + f);
            struct stat st{};
            ASSERT_EQ(lstat(moved.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u);
            EXPECT_EQ(st.st_uid, tarvtest::kOtherUid);
            EXPECT_EQ(st.st_gid, tarvtest::kUsersGid);
            EXPECT_EQ(st.st_mtime, 1234567);
        }
        // Present only when a per-file folder was moved; the stream-only row skips these checks.
        if (Exists(dstEa + "/b")) {
            struct stat st{};
            ASSERT_EQ(lstat((dstEa + "/b").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0751u);
            EXPECT_EQ(st.st_uid, tarvtest::kOtherUid);
        }
        EXPECT_FALSE(Exists(srcEa)) << "the emptied source metadata folder goes";
    }
}

TEST_F(EaMeta, SideFilesFollowOnNtfsAndNothingIsRemovedOnHfsPlus)
{
    {
        // The inner block ends the NTFS volume before the HFS+ double is set up.
        tarvtest::NtfsVolume ntfs("/volumeUSB1/usbshare1");
        WriteFile("/volumeUSB1/usbshare1/._a", kAdMagic + "side a");
        // A side file already lies at the target's name; after the rename it must hold the moved
        // contents, not its old ones.
        WriteFile("/volumeUSB1/usbshare1/._b", kAdMagic + "old side b");
        WriteFile("/volumeUSB1/usbshare1/b", "data");
        // The call is told no file system type, yet the side file moves, so the type is found from
        // the volume itself.
        EXPECT_EQ(TARVEARename("/volumeUSB1/usbshare1/a", "/volumeUSB1/usbshare1/b", -1, nullptr), 0);
        EXPECT_EQ(ReadFile("/volumeUSB1/usbshare1/._b"), kAdMagic + "side a");
        EXPECT_FALSE(Exists("/volumeUSB1/usbshare1/._a"));

        EXPECT_EQ(TARVEARemove("/volumeUSB1/usbshare1/b", -1, nullptr), 0);
        EXPECT_FALSE(Exists("/volumeUSB1/usbshare1/._b"));
        unlink("/volumeUSB1/usbshare1/b");
    }
    tarvtest::FsDouble fs;
    fs.PresentAs("/volume1/photo", tarvtest::kMagicHfsPlus);
    WriteFile("/volume1/photo/b.jpg", "jpeg");
    ClearQueues();
    WriteFile("/volume1/photo/@eaDir/b.jpg@TarvEAStream", "stays too");
    EXPECT_EQ(TARVEARemove("/volume1/photo/b.jpg", -1, nullptr), 0);
    EXPECT_EQ(ReadFile("/volume1/photo/@eaDir/b.jpg@TarvEAStream"), "stays too");
    // Leaving the metadata to HFS+ does not stop the indexes from being told: both removals are
    // still queued.
    EXPECT_EQ(Queued("photo"), "D:b.jpg\n");
    EXPECT_EQ(MediaQueued(), "D:/volume1/photo/b.jpg\n");
}

TEST_F(EaMeta, StreamUpgradeFromOldFilesOrTheSideFile)
{
    const std::string dir = "/volume1/photo/";
    // The longest name an ordinary file may have, but more than the stream takes for an attribute.
    // The upgrade must leave such a file in place and still convert the others.
    const std::string name255(255, 'n');
    // The old files are dated 1200 and 1500, and the side file is compared with the newest. 2000
    // and 1500 let the side file win, 1000 does not. With the label at 1500.9 and the side file at
    // 1500.0 the side file still wins, so only whole seconds count.
    const struct {
        const char *what;
        time_t adTime;  // 0: no side file
        bool withLongName;
        bool converted;  // the old files became attributes (else the side file became the stream)
        long labelNsec = 0;  // within the second of the newest old file, 1500
    } cases[] = {
        {"side file newer", 2000, false, false},
        {"side file as new as the newest old file", 1500, false, false},
        {"side file within the second of the newest old file", 1500, false, false, 900000000},
        {"side file older", 1000, false, true},
        {"no side file, a name the stream refuses", 0, true, true},
    };
    char cwd[PATH_MAX];
    // The upgrade must leave the process in its working folder, which the end of the loop compares
    // with this one.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(dir + "@eaDir");
        unlink((dir + "._f").c_str());
        WriteFile(dir + "f", "data");
        WriteFile(dir + "@eaDir/f/color", "red");
        // The length keeps the zero byte inside the value; the attribute must come back with all
        // five bytes.
        WriteFile(dir + "@eaDir/f/label", std::string("l\0bel", 5));
        WriteFile("/volume1/secret", "outside");
        // The link lies among the old files but leads out of the folder. It must become no
        // attribute, and its target must be neither changed nor removed. Clearing "@eaDir" at the
        // top of each round lets the link be made again.
        ASSERT_EQ(symlink("/volume1/secret", (dir + "@eaDir/f/linked").c_str()), 0);
        SetMtime(dir + "@eaDir/f/color", 1200);
        SetMtime(dir + "@eaDir/f/label", 1500, c.labelNsec);
        if (c.withLongName)
            WriteFile(dir + "@eaDir/f/" + name255, "long");
        if (c.adTime != 0) {
            WriteFile(dir + "._f", kAdMagic + "side file");
            SetMtime(dir + "._f", c.adTime);
        }
        EXPECT_EQ(TARVEAUpgrade((dir + "f").c_str(), "TarvEAStream"), 0);
        const std::string stream = dir + "@eaDir/f@TarvEAStream";
        if (!c.converted) {
            // When the side file wins, its bytes become the stream unchanged and the old attribute
            // files are left lying.
            EXPECT_EQ(ReadFile(stream), kAdMagic + "side file");
            EXPECT_TRUE(Exists(dir + "@eaDir/f/color"));
            EXPECT_TRUE(Exists(dir + "@eaDir/f/label"));
            continue;
        }
        EXPECT_EQ(Attribute(stream, "color"), "red");
        EXPECT_EQ(Attribute(stream, "label"), std::string("l\0bel", 5));
        EXPECT_EQ(Attribute(stream, "linked"), "<none>");
        EXPECT_FALSE(Exists(dir + "@eaDir/f/color"));
        EXPECT_FALSE(Exists(dir + "@eaDir/f/label"));
        // After a conversion from the old files an older side file is not removed; it is merely
        // not used.
        EXPECT_EQ(Exists(dir + "._f"), c.adTime != 0);
        // The link is left and keeps the old folder; otherwise the folder goes.
        EXPECT_TRUE(Exists(dir + "@eaDir/f/linked"));
        // The refused file stays, and the call as a whole still reports success.
        EXPECT_EQ(Exists(dir + "@eaDir/f/" + name255), c.withLongName);
        EXPECT_EQ(ReadFile("/volume1/secret"), "outside");
    }
    char after[PATH_MAX];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, cwd);

    // Nothing old: 2; the current stream there: 1.
    tarvtest::RemoveAll(dir + "@eaDir");
    unlink((dir + "._f").c_str());
    // This time nothing in the old folder is left over, so the folder itself has to go after the
    // conversion.
    WriteFile(dir + "@eaDir/f/color", "red");
    SetMtime(dir + "@eaDir/f/color", 1200);
    EXPECT_EQ(TARVEAUpgrade((dir + "f").c_str(), "TarvEAStream"), 0);
    EXPECT_EQ(Attribute(dir + "@eaDir/f@TarvEAStream", "color"), "red");
    EXPECT_FALSE(Exists(dir + "@eaDir/f"));
    // The first call made the stream, so the same call again finds nothing to do. "g" has no
    // metadata in any form, and a name that is no known stream is an error.
    EXPECT_EQ(TARVEAUpgrade((dir + "f").c_str(), "TarvEAStream"), 1);
    EXPECT_EQ(TARVEAUpgrade((dir + "g").c_str(), "TarvEAStream"), 2);
    EXPECT_EQ(TARVEAUpgrade((dir + "g").c_str(), "Other"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(EaMeta, ResourceUpgradeCarriesTheMarks)
{
    const std::string dir = "/volume1/photo/";
    // Without the read-only mark all three write bits are added, but no read bits: 0644 becomes
    // 0666 and 0600 becomes 0622. With the mark they are taken away, so 0644 becomes 0444. A file
    // that had no write bit keeps 0444 even without the mark.
    const struct {
        const char *what;
        uint16_t afp, finder;
        // Reaches the library through g_attrWord and the replaced stat entry, so a file can appear
        // hidden with no mark in the resource itself.
        uint32_t attrWord;
        mode_t before, after;
        const char *command;
    } cases[] = {
        {"read-only from the AFP entry", 0x0020, 0, 0, 0644, 0444, "0x206"},
        {"writable without it", 0, 0, 0, 0644, 0666, "0x206"},
        {"a file without write bits stays read-only", 0, 0, 0, 0444, 0444, "0x206"},
        {"hidden from the AFP entry", 0x0001, 0, 0, 0600, 0622, "0x203"},
        {"hidden from the Finder flags", 0, 0x4000, 0, 0600, 0622, "0x203"},
        {"hidden from the attribute word", 0, 0, TARVST_ATTR_HIDDEN, 0600, 0622, "0x203"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(dir + "@eaDir");
        WriteFile(dir + "f", "data", c.before);
        // "f" stays from one row to the next with the mode the last upgrade gave it, and the umask
        // may narrow a new file's mode. The explicit chmod makes each row start from its own.
        ASSERT_EQ(chmod((dir + "f").c_str(), c.before), 0);
        WriteFile(dir + "@eaDir/f/TARV:Resource", OldResource(c.afp, c.finder));
        g_attrWord = c.attrWord;
        layer_.Calls();
        EXPECT_EQ(TARVEAUpgrade((dir + "f").c_str(), "TarvResource"), 0);
        EXPECT_EQ(ReadFile(dir + "@eaDir/f@TarvResource"), OldResource(c.afp, c.finder));
        EXPECT_FALSE(Exists(dir + "@eaDir/f"));
        EXPECT_EQ(Mode(dir + "f"), c.after);
        // One request only, made by path. The recorder answers it with an error, and the upgrade
        // still returned 0.
        EXPECT_EQ(layer_.Calls(), std::vector<std::string>{"call " + dir + "f " + c.command});
    }
    // The last row leaves the hidden bit set, which would change what the steps below see.
    g_attrWord = 0;

    // Both forms there: nothing changes.
    WriteFile(dir + "@eaDir/f/TARV:Resource", "old");
    EXPECT_EQ(TARVEAUpgrade((dir + "f").c_str(), "TarvResource"), 1);
    EXPECT_EQ(ReadFile(dir + "@eaDir/f/TARV:Resource"), "old");

    // A data file that links to an outside file leaves that file as it is.
    tarvtest::RemoveAll(dir + "@eaDir");
    WriteFile("/volume1/system.conf", "x", 0600);
    ASSERT_EQ(symlink("/volume1/system.conf", (dir + "l").c_str()), 0);
    // This resource carries no read-only mark, so following the link would turn the outside file's
    // 0600 into 0622. The conversion itself still succeeds; only the marks are left out.
    WriteFile(dir + "@eaDir/l/TARV:Resource", OldResource(0, 0));
    layer_.Calls();
    EXPECT_EQ(TARVEAUpgrade((dir + "l").c_str(), "TarvResource"), 0);
    EXPECT_EQ(Mode("/volume1/system.conf"), 0600u);
    EXPECT_TRUE(layer_.Calls().empty());

    // Other forks move to their new names.
    WriteFile(dir + "@eaDir/f/TARV:Thumb", "thumb");
    // The colon in the fork's name becomes "@" and the file stays in the per-file folder. The
    // second call finds the new name and returns 1.
    EXPECT_EQ(TARVEAUpgrade((dir + "f").c_str(), "TARV:Thumb"), 0);
    EXPECT_EQ(ReadFile(dir + "@eaDir/f/TARV@Thumb"), "thumb");
    EXPECT_EQ(TARVEAUpgrade((dir + "f").c_str(), "TARV:Thumb"), 1);
}

TEST_F(EaMeta, OpenConvertsOldMetadataFirst)
{
    const std::string dir = "/volume1/photo/";
    WriteFile(dir + "f", "data");
    WriteFile(dir + "@eaDir/f/color", "blue");
    // The conversion has to run before the stream is created. An empty stream made first would
    // count as the current one, and the old "color" would never be taken in.
    const int fd = TARVEAOpen(1, (dir + "f").c_str(), "TarvEAStream", O_RDWR | O_CREAT);
    ASSERT_GE(fd, 0);
    TARVEASTREAM *s = TARVEASOpen(fd, TARV_EAS_LOCK_WRITE);
    ASSERT_NE(s, nullptr);
    EXPECT_GE(TARVEASSearch(s, "color"), 0);
    TARVEASClose(s);
    close(fd);
    // The one old file was taken in, so the emptied folder is gone as well.
    EXPECT_FALSE(Exists(dir + "@eaDir/f"));

    // "g" has no data file. O_CREAT may create a missing stream but not one that belongs to no
    // file, and the error names the missing file.
    EXPECT_EQ(TARVEAOpenByType(1, (dir + "g").c_str(), "g", O_RDONLY | O_CREAT, 1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_SUCH_FILE);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(TARVEAOpenByType(1, (dir + "g").c_str(), "g", O_RDONLY, 2), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// Side files opened by type (the name "._" + the path, from the working folder) for writing
// and emptied, or for reading, where a share user put a link on the way, a FIFO, or a hard
// link of a file of root's (linked as root: the state a user leaves where
// fs.protected_hardlinks is 0): root's files stay as they were, the open never blocks, and
// the user's own side file opens as asked.
TEST_F(EaMeta, SideFilesAreOpenedOnlyInTheFilesOwnFolder)
{
    const std::string dir = "/volume1/photo/";
    ASSERT_EQ(chmod("/volume1/photo", 0777), 0);
    WriteFile("/volume1/outside/f", "root's side file", 0600);
    WriteFile("/volume1/@root/s", "root's file", 0600);
    // The link and the FIFO are made as the share user so that they belong to that user, not to
    // root.
    ASSERT_TRUE(tarvtest::AsUser(tarvtest::kOtherUid, [&] {
        return symlink("/volume1/outside", (dir + "._d").c_str()) == 0 && mkfifo((dir + "._p").c_str(), 0666) == 0;
    }));
    // The hard link is simply another name for root's file, so emptying the file through it would
    // empty "/volume1/@root/s".
    ASSERT_EQ(link("/volume1/@root/s", (dir + "._h").c_str()), 0);
    WriteFile(dir + "._own", "the user's side file", 0666, tarvtest::kOtherUid, tarvtest::kUsersGid);
    // The opener puts "._" in front of the whole path: "d/f" becomes "._d/f", which passes through
    // the link to the outside folder, and "p" becomes the FIFO "._p".
    const struct {
        const char *what;
        const char *path;
        int flags;
        bool opens;
    } cases[] = {
        {"a folder on the way a link", "d/f", O_RDWR | O_TRUNC, false},
        {"a FIFO", "p", O_RDONLY, false},
        {"a hard link of root's file", "h", O_RDWR | O_TRUNC, false},
        {"the user's own side file", "own", O_RDWR | O_TRUNC, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each open runs in a child, so the change of folder does not affect the test program and
        // an open that hangs stops only the child.
        const pid_t child = fork();
        if (child == 0) {
            // Opening a FIFO for reading waits for a writer, and none ever comes here. After five
            // seconds the alarm ends the child by a signal, which the parent sees as not exited.
            alarm(5);
            // The value 2 matches neither expected result, so a failed chdir cannot pass for an
            // open or a refusal.
            if (chdir(dir.c_str()) != 0)
                _exit(2);
            const int fd = TARVEAOpenByType(1, c.path, "unused", c.flags, 1);
            // _exit leaves out the test program's own exit work, which belongs to the parent.
            _exit(fd >= 0 ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the open blocked";
        EXPECT_EQ(WEXITSTATUS(status), c.opens ? 1 : 0);
    }
    // The refused opens asked for O_TRUNC, so full contents show that the files were not emptied
    // on the way to the refusal. The user's own file must be empty, since its open was allowed.
    EXPECT_EQ(ReadFile("/volume1/outside/f"), "root's side file");
    EXPECT_EQ(ReadFile("/volume1/@root/s"), "root's file");
    EXPECT_EQ(ReadFile(dir + "._own"), "");
}

TEST_F(EaMeta, RemoveTakesTheStreamsAndAnEmptyMetadataFolder)
{
    const std::string dir = "/volume1/photo/";
    // ".cover" is present in each row and does not by itself keep the folder. Another file's
    // stream does, and so does the file's own stream when it is kept.
    const struct {
        const char *what;
        bool keepStream;
        const char *other;  // another entry of "@eaDir", or none
        bool eaDirGone;
    } cases[] = {
        {"only .cover left", false, nullptr, true},
        {"another file left", false, "g@TarvEAStream", false},
        {"keep the stream", true, nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(dir + "@eaDir");
        ClearQueues();
        WriteFile(dir + "@eaDir/f@TarvEAStream", "s");
        WriteFile(dir + "@eaDir/f@TarvResource", "r");
        WriteFile(dir + "@eaDir/f/TARV@thumb", "t");
        WriteFile(dir + "@eaDir/.cover", "c");
        if (c.other != nullptr)
            WriteFile(dir + "@eaDir/" + c.other, "o");
        // Both calls remove the resource and the per-file folder and queue the same removals; they
        // differ only in what happens to the stream.
        EXPECT_EQ(c.keepStream ? TARVEARemoveKeepEAStream((dir + "f").c_str(), -1)
                               : TARVEARemove((dir + "f").c_str(), -1, nullptr),
                  0);
        EXPECT_FALSE(Exists(dir + "@eaDir/f@TarvResource"));
        EXPECT_FALSE(Exists(dir + "@eaDir/f"));
        EXPECT_EQ(Exists(dir + "@eaDir/f@TarvEAStream"), c.keepStream);
        EXPECT_EQ(Exists(dir + "@eaDir"), !c.eaDirGone);
        EXPECT_EQ(Queued("photo"), "D:f\n");
        EXPECT_EQ(MediaQueued(), "D:/volume1/photo/f\n");
    }
    // The switch is off again after the call.
    WriteFile(dir + "@eaDir/h@TarvEAStream", "s");
    // The last row used the keeping variant, so a plain removal now shows whether anything of it
    // lingers.
    EXPECT_EQ(TARVEARemove((dir + "h").c_str(), -1, nullptr), 0);
    EXPECT_FALSE(Exists(dir + "@eaDir/h@TarvEAStream"));
}

TEST_F(EaMeta, OnlyAMetadataFolderIsTakenForEmpty)
{
    // "x@eaDir" only ends in the right letters and is an ordinary folder, so its ".cover" must not
    // be taken for a leftover. The real "@eaDir" inside it may go.
    WriteFile("/volume1/photo/x@eaDir/.cover", "c");
    WriteFile("/volume1/photo/x@eaDir/@eaDir/.cover", "c");
    MakeDirs("/volume1/photo/y/@eaDir/sub");
    WriteFile("/volume1/photo/z/@eaDir/.cover", "");
    // The call gets the path of an entry and looks at the folder holding it; the entry itself need
    // not exist. A folder that is already missing counts as success, while one with anything but
    // ".cover" in it gives -1.
    const struct {
        const char *path;
        int result;
        const char *gone;  // or kept
        const char *kept;
    } cases[] = {
        {"/volume1/photo/x@eaDir/f@TarvEAStream", -1, nullptr, "/volume1/photo/x@eaDir"},
        {"/volume1/photo/x@eaDir/@eaDir/f@TarvEAStream", 0, "/volume1/photo/x@eaDir/@eaDir", "/volume1/photo/x@eaDir/.cover"},
        {"/volume1/photo/y/@eaDir/f", -1, nullptr, "/volume1/photo/y/@eaDir/sub"},
        {"/volume1/photo/z/@eaDir/f", 0, "/volume1/photo/z/@eaDir", "/volume1/photo/z"},
        {"/volume1/photo/none/@eaDir/f", 0, nullptr, "/volume1/photo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(EARemoveEmptyEADir(c.path), c.result);
        // Rows in which nothing may disappear leave this null and check only what must stay.
        if (c.gone != nullptr) {
            EXPECT_FALSE(Exists(c.gone));
        }
        EXPECT_TRUE(Exists(c.kept));
    }
}

TEST_F(EaMeta, HostileMetadataIsNeverFollowed)
{
    const std::string dir = "/volume1/photo/";
    ASSERT_EQ(chmod("/volume1/photo", 0777), 0);
    // A link a share user put at the per-file folder, or at "@eaDir" above it, to a folder
    // of root's whose "f" is a folder too.
    const struct {
        const char *what;
        const char *link;
        const char *to;
    } links[] = {
        {"the per-file folder a link", "@eaDir/f", "/volume1/outside/f"},
        {"@eaDir a link", "@eaDir", "/volume1/outside"},
    };
    for (const auto &c : links) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(dir + "@eaDir");
        tarvtest::RemoveAll("/volume1/outside");
        WriteFile("/volume1/outside/f/one", "1");
        WriteFile("/volume1/outside/f/two", "2");
        MakeDirs(dir + "@eaDir");
        ASSERT_EQ(chmod((dir + "@eaDir").c_str(), 0777), 0);
        // A link cannot be made where a folder already stands, so the row that replaces "@eaDir"
        // itself removes the one just made.
        if (std::string(c.link) == "@eaDir")
            tarvtest::RemoveAll(dir + "@eaDir");
        ASSERT_TRUE(tarvtest::AsUser(tarvtest::kOtherUid, [&] { return symlink(c.to, (dir + c.link).c_str()) == 0; }));
        // The result is not looked at; what counts is that the two files behind the link are still
        // there.
        TARVEARemove((dir + "f").c_str(), -1, nullptr);
        EXPECT_EQ(ReadFile("/volume1/outside/f/one"), "1");
        EXPECT_EQ(ReadFile("/volume1/outside/f/two"), "2");
    }
    tarvtest::RemoveAll(dir + "@eaDir");

    // The archive mark never reaches a file of root's through a folder that is a link.
    WriteFile("/volume1/outside/secret", "root's");
    ASSERT_EQ(symlink("/volume1/outside", (dir + "linked").c_str()), 0);
    layer_.Calls();
    // The mark is refused because of a folder on the way, not because of the file: "secret" is an
    // ordinary file. The empty list shows that no request was even tried.
    EXPECT_EQ(EAFileChangeMark((dir + "linked/secret").c_str()), -1);
    EXPECT_TRUE(layer_.Calls().empty());

    // A FIFO as the data file is never opened, so neither call blocks.
    ASSERT_EQ(mkfifo((dir + "p").c_str(), 0666), 0);
    layer_.Calls();
    // The new name is the FIFO and the old one never existed. Having no data file that can be
    // marked is no failure of the rename or the removal, but the direct mark returns -1.
    EXPECT_EQ(TARVEARename((dir + "q").c_str(), (dir + "p").c_str(), -1, nullptr), 0);
    EXPECT_EQ(TARVEARemove((dir + "p").c_str(), -1, nullptr), 0);
    EXPECT_EQ(EAFileChangeMark((dir + "p").c_str()), -1);
    EXPECT_TRUE(layer_.Calls().empty());
}

// A share user's old resource file with the largest descriptor table (65,535 entries, the
// AFP entry first, not read-only: the data file is to be made writable), and the user
// swapping the data file's folder for a link to a folder of root's the moment root opens
// the converted resource. Root's file of the data file's name keeps its mode, try after try.
TEST_F(EaMeta, ResourceMarksNeverReachThroughASwappedFolder)
{
    // The last two bytes are the count, 65,535, the most that two bytes can hold.
    std::string res = kAdMagic + std::string(16, ' ') + "\xff\xff";
    // The table ends at 26 + 786,420 = 786,446, and the AFP data begins there. The offset has to
    // match the bytes appended below.
    const uint32_t afpAt = 26 + 12u * 65535;
    for (int s = 24; s >= 0; s -= 8)
        res += char((14u >> s) & 0xff);
    for (int s = 24; s >= 0; s -= 8)
        res += char((afpAt >> s) & 0xff);
    res += std::string("\0\0\0\x10", 4);
    // The 65,534 descriptors after the first are all zeros, 786,408 bytes, and bring the file up
    // to the offset given for the AFP data.
    res += std::string(12u * 65534, '\0');
    // Zero attributes mean not read-only, so the upgrade wants to add write bits. On root's file
    // that would show as 0622 in place of 0600.
    res += std::string(16, '\0');
    const std::string d = "/volume1/photo/d", rootDir = "/etc/rootdir";
    ASSERT_EQ(chmod("/volume1/photo", 0777), 0);
    int swaps = 0;
    // Whether the swap lands at the right moment depends on timing, so it is tried five times.
    // Root's file is checked after each try, and at least one swap must have taken place.
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        tarvtest::RemoveAll(rootDir);
        tarvtest::RemoveAll(d);
        tarvtest::RemoveAll(d + ".moved");
        WriteFile(rootDir + "/x", "root's file", 0600);
        WriteFile(d + "/x", "data", 0644, tarvtest::kOtherUid, tarvtest::kUsersGid);
        WriteFile(d + "/@eaDir/x/TARV:Resource", res, 0666, tarvtest::kOtherUid, tarvtest::kUsersGid);
        // The folders are created by root and handed to the user, who is the one to rename them in
        // this scene.
        for (const std::string &p : {d, d + "/@eaDir", d + "/@eaDir/x"})
            ASSERT_EQ(chown(p.c_str(), tarvtest::kOtherUid, tarvtest::kUsersGid), 0);
        bool swapped = false;
        // The watch on "@eaDir" reports each entry opened in it; only the first opening of the
        // converted resource starts the swap. The whole folder "d" moves away, so the path of the
        // data file then leads to root's "x".
        tarvtest::Swapper user({{d + "/@eaDir", IN_OPEN}}, [&](const std::string &, const inotify_event &e) {
            if (swapped || e.len == 0 || strcmp(e.name, "x@TarvResource") != 0)
                return 0;
            swapped = true;
            return rename(d.c_str(), (d + ".moved").c_str()) == 0 && symlink(rootDir.c_str(), d.c_str()) == 0 ? 1 : 0;
        });
        ASSERT_TRUE(user.ready());
        (void)TARVEAUpgrade((d + "/x").c_str(), "TarvResource");
        // The swapper must be finished before the files are checked, or a late swap could still be
        // under way.
        swaps += user.Finish() == 1 ? 1 : 0;
        EXPECT_EQ(Mode(rootDir + "/x"), 0600u);
        EXPECT_EQ(ReadFile(rootDir + "/x"), "root's file");
    }
    EXPECT_GT(swaps, 0) << "the user never swapped";
    // After a swap this name is a link, and it goes here rather than staying in the share.
    unlink(d.c_str());
}

// A file renamed onto another volume (a tmpfs of the test's), its metadata moved by copy:
// the moment root opens the target's "@eaDir", the user swaps one of the two "@eaDir"
// folders for a link to a folder of root's that holds entries of the names the move uses.
// Root's folder stays as it was.
TEST_F(EaMeta, MetadataMovedAcrossVolumesNeverReachesThroughASwappedFolder)
{
    auto second = fstest::Tmpfs("/volume2");
    const std::string rootDir = "/etc/rootdir", src = "/volume1/x", dst = "/volume2/y";
    const struct {
        const char *what;
        const char *file;  // below the source's "@eaDir"
        bool swapTarget;   // else the source's "@eaDir" is swapped
    } cases[] = {
        {"the target's @eaDir, a stream moving", "a@TarvEAStream", true},
        {"the target's @eaDir, the per-file folder moving", "a/TARV@thumb_S", true},
        {"the source's @eaDir, the per-file folder moving", "a/TARV@thumb_S", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(rootDir);
        tarvtest::RemoveAll(src);
        tarvtest::RemoveAll(dst);
        // "b@TarvEAStream" is the name the move writes at the target, and "a/TARV@thumb_S" the one
        // it reads and removes at the source. A step that went through the link would therefore
        // meet a file it could change.
        WriteFile(rootDir + "/b@TarvEAStream", "root's stream", 0600);
        WriteFile(rootDir + "/a/TARV@thumb_S", "root's thumbnail", 0600);
        WriteFile(src + "/@eaDir/" + c.file, "the user's metadata", 0666, tarvtest::kOtherUid, tarvtest::kUsersGid);
        // Other files' metadata keeps both folders there, so that the user's swap always
        // finds them, however soon root is done.
        WriteFile(src + "/@eaDir/other@TarvEAStream", "another file's", 0666);
        WriteFile(dst + "/@eaDir/other@TarvEAStream", "another file's", 0666);
        WriteFile(dst + "/b", "data", 0644, tarvtest::kOtherUid, tarvtest::kUsersGid);
        // Owner and mode are set on the folders on both sides, so the user may rename either
        // "@eaDir".
        for (const std::string &d : {src, src + "/@eaDir", dst, dst + "/@eaDir"}) {
            ASSERT_EQ(chown(d.c_str(), tarvtest::kOtherUid, tarvtest::kUsersGid), 0);
            ASSERT_EQ(chmod(d.c_str(), 0777), 0);
        }
        // The whole tree is compared afterwards, so an added or removed entry is noticed as well
        // as a changed file.
        const auto before = tarvtest::TreeSnapshot(rootDir);
        const std::string swapped = (c.swapTarget ? dst : src) + "/@eaDir";
        bool done = false;
        // The trigger is the opening of the target's "@eaDir" in each row, also when it is the
        // source's folder that gets swapped.
        tarvtest::Swapper user({{dst, IN_OPEN}}, [&](const std::string &, const inotify_event &e) {
            if (done || e.len == 0 || strcmp(e.name, "@eaDir") != 0)
                return 0;
            done = true;
            return rename(swapped.c_str(), (swapped + ".moved").c_str()) == 0 &&
                           symlink(rootDir.c_str(), swapped.c_str()) == 0
                       ? 1
                       : 0;
        });
        ASSERT_TRUE(user.ready());
        (void)TARVEARename((src + "/a").c_str(), (dst + "/b").c_str(), FS_TYPE_EXT3, nullptr);
        // The swap must have succeeded in each row, or the comparison below would prove nothing.
        EXPECT_EQ(user.Finish(), 1) << "the user never swapped";
        EXPECT_EQ(tarvtest::TreeSnapshot(rootDir), before);
        // Removes the link only; root's folder behind it is left for the next round to clear.
        unlink(swapped.c_str());
    }
}

}  // namespace
