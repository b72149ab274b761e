// Metadata that follows a copied or moved file between stream volumes (tmpfs, ext4), side-
// file volumes (the real NTFS, folders presented as FAT), and HFS+ doubles or real "user."
// attributes; and share users who swap links into the metadata folders meanwhile.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../storage/fs/fs_fixture.h"
#include "../index/index_fixture.h"
#include "as_user.h"
#include "fs_double.h"
#include "ntfs_volume.h"
#include "tarv/copy.h"
#include "tarv/ea.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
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

std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string Be16(uint16_t v) { return {char(v >> 8), char(v)}; }

const std::string kMagicV2 = Be32(0x00051607) + Be32(0x00020000);
const std::string kFinder = std::string("TEXTttxt") + std::string(24, '\x01');
const std::string kForkBytes = "0123456789";

struct AdEntry {
    uint32_t id;
    std::string data;
    uint32_t claimed = 0;  // a length to claim instead of the data's
};

// An AppleDouble file: header, descriptors, then each entry's data in order.
std::string Adouble(const std::vector<AdEntry> &entries, const std::string &filler = "Mac OS X        ",
                    uint32_t version = 0x00020000)
{
    std::string f = Be32(0x00051607) + Be32(version) + filler + Be16(static_cast<uint16_t>(entries.size()));
    uint32_t at = 26 + 12 * static_cast<uint32_t>(entries.size());
    std::string data;
    for (const AdEntry &e : entries) {
        const uint32_t len = e.claimed != 0 ? e.claimed : static_cast<uint32_t>(e.data.size());
        f += Be32(e.id) + Be32(at) + Be32(len);
        at += static_cast<uint32_t>(e.data.size());
        data += e.data;
    }
    return f + data;
}

// The normalised two-entry form: 26-byte header, {9, 50, 32}, {2, 82, n}, Finder, fork.
std::string Normalised(const std::string &finder, const std::string &fork, const std::string &filler)
{
    return kMagicV2 + filler + Be16(2) + Be32(9) + Be32(50) + Be32(32) + Be32(2) + Be32(82) +
           Be32(static_cast<uint32_t>(fork.size())) + finder + fork;
}

// A macOS side file: Finder bytes, the "ATTR" block with the attributes, then the fork,
// made with the stream writer on a scratch file.
std::string MacSideFile(const std::string &finder, const std::string &fork,
                        const std::vector<std::pair<std::string, std::string>> &attrs)
{
    const std::string scratch = "/tmp/side.scratch";
    unlink(scratch.c_str());
    const int fd = open(scratch.c_str(), O_RDWR | O_CREAT, 0600);
    TARVEASTREAM *s = TARVEASOpen(fd, TARV_EAS_LOCK_WRITE);
    for (const auto &[name, value] : attrs)
        EXPECT_EQ(TARVEASWrite(s, name.c_str(), value.data(), static_cast<uint32_t>(value.size()), 0, 0),
                  static_cast<int>(value.size()));
    TARVEASClose(s);
    close(fd);
    std::string f = ReadFile(scratch);
    f.replace(50, 32, finder);
    f.replace(46, 4, Be32(static_cast<uint32_t>(fork.size())));
    return f + fork;
}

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
            value.assign(s->entries[i].length, '\0');
            if (pread(fd, value.data(), value.size(), s->entries[i].offset) != static_cast<ssize_t>(value.size()))
                value = "<short>";
        }
        TARVEASClose(s);
    } else {
        value = "<bad stream>";
    }
    close(fd);
    return value;
}

mode_t Mode(const std::string &path)
{
    struct stat st{};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// "/bin/cp" that records its calls and runs the real tool (kept aside first).
class RecordingCp {
public:
    RecordingCp() { cp_.Script("/tmp/real-cp \"$@\"; exit $?"); }
    std::vector<std::string> Calls() const { return cp_.CommandLines(); }

private:
    static bool KeepRealCp()
    {
        return Exists("/tmp/real-cp") ||
               tarvtest::Run({"/bin/sh", "-c", "cat /bin/cp > /tmp/real-cp && chmod 755 /tmp/real-cp"}).status == 0;
    }
    bool kept_ = KeepRealCp();
    tarvtest::StandIn cp_ = tarvtest::InstallStandIn("/bin/cp");
};

// The stream volume "/volume1" with its indexed share "photo" and the ACL tool's stand-in.
class EaCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        unlink(TARV_MINDEX_QUEUE);
        unlink(QueueOf("photo").c_str());
    }
    indextest::Volume volume_;
    tarvtest::StandIn acl_ = tarvtest::InstallStandIn("/usr/tarv/bin/tarvacltool");
};

TEST_F(EaCopy, AdoubleConversionNormalisesTheSideFile)
{
    const std::string blankFork = std::string(16, '\0') + "This resource fork intentionally left blank   " +
                                  std::string(224, '\0');
    const std::string afp(16, 'a');
    std::vector<AdEntry> thirteen = {{1, "realname"}, {9, kFinder}, {3, "comment"}};
    for (uint32_t id : {4u, 5u, 6u, 7u, 8u, 10u, 11u, 12u, 13u})
        thirteen.push_back({id, std::string(4, char(id))});
    thirteen.push_back({2, kForkBytes});
    const struct {
        const char *what;
        std::string source;  // empty: no source file
        const char *target;
        int mode;
        int result;
        std::string image;  // empty: no target
    } cases[] = {
        {"blank-fork placeholder", Adouble({{9, kFinder}, {2, blankFork}}), "/volume1/t/@eaDir/f@TarvResource", 1, 0,
         Normalised(kFinder, "", "Mac OS X        ")},
        {"two entries and a 10-byte fork", Adouble({{9, kFinder}, {2, kForkBytes}}, "FILLER-OF-SRC..."),
         "/volume1/t/@eaDir/f@TarvResource", 1, 0, Normalised(kFinder, kForkBytes, "FILLER-OF-SRC...")},
        {"fork first keeps the source's order", Adouble({{2, kForkBytes}, {9, kFinder}}),
         "/volume1/t/@eaDir/f@TarvResource", 1, 0,
         kMagicV2 + "Mac OS X        " + Be16(2) + Be32(2) + Be32(82) + Be32(10) + Be32(9) + Be32(50) + Be32(32) +
             kFinder + kForkBytes},
        {"13 entries", Adouble(thirteen), "/volume1/t/@eaDir/f@TarvResource", 1, 0,
         Normalised(kFinder, kForkBytes, "Mac OS X        ")},
        {"3 entries", Adouble({{9, kFinder}, {14, afp}, {2, kForkBytes}}), "/volume1/t/@eaDir/f@TarvResource", 1, -5,
         ""},
        {"a fork reaching past the end", Adouble({{9, kFinder}, {2, kForkBytes, 5000}}),
         "/volume1/t/@eaDir/f@TarvResource", 1, -5, ""},
        {"a Finder entry past the end", Adouble({{9, "short", 32}, {2, ""}}), "/volume1/t/@eaDir/f@TarvResource",
         1, -5, ""},
        {"Icon and a carriage return", Adouble({{9, kFinder}, {2, kForkBytes}}), "/volume1/t/._ICON\r", 0, -32, ""},
        {"a reserved character in mode 0", Adouble({{9, kFinder}, {2, kForkBytes}}), "/volume1/t/._a:b", 0, -33, ""},
        {"the same name in mode 1", Adouble({{9, kFinder}, {2, kForkBytes}}), "/volume1/t/._a:b", 1, 0,
         Normalised(kFinder, kForkBytes, "Mac OS X        ")},
        {"version 1", Adouble({{9, kFinder}, {2, kForkBytes}}, "Mac OS X        ", 0x00010000),
         "/volume1/t/@eaDir/f@TarvResource", 1, -1, ""},
        {"no source", "", "/volume1/t/@eaDir/f@TarvResource", 1, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll("/volume1/t");
        MakeDirs("/volume1/t/@eaDir");
        unlink("/volume1/src.ad");
        if (!c.source.empty())
            WriteFile("/volume1/src.ad", c.source);
        tarvtest::SyslogClear();
        EXPECT_EQ(EACopyAdoubleV2("/volume1/src.ad", c.target, c.mode), c.result);
        if (c.image.empty()) {
            EXPECT_FALSE(Exists(c.target));
            continue;
        }
        EXPECT_EQ(ReadFile(c.target), c.image);
        EXPECT_EQ(Mode(c.target), 0777u);
    }
    WriteFile("/volume1/src.ad", Adouble({{9, kFinder}, {2, kForkBytes}}, "Mac OS X        ", 0x00010000));
    tarvtest::SyslogClear();
    EXPECT_EQ(EACopyAdoubleV2("/volume1/src.ad", "/volume1/t/x", 1), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Apple double v1 doens't support now"));

    // Neither end is ever followed through a link.
    WriteFile("/volume1/secret", "outside");
    WriteFile("/volume1/src.ad", Adouble({{9, kFinder}, {2, kForkBytes}}));
    ASSERT_EQ(symlink("/volume1/secret", "/volume1/t/linked"), 0);
    EXPECT_EQ(EACopyAdoubleV2("/volume1/src.ad", "/volume1/t/linked", 1), -2);
    EXPECT_EQ(EACopyAdoubleV2("/volume1/t/linked", "/volume1/t/out", 1), -2);
    EXPECT_EQ(ReadFile("/volume1/secret"), "outside");
    EXPECT_FALSE(Exists("/volume1/t/out"));
}

TEST_F(EaCopy, SideFileFromNtfsBecomesTheTwoStreams)
{
    tarvtest::NtfsVolume ntfs("/volumeUSB1/usbshare1");
    const std::string side =
        MacSideFile(kFinder, kForkBytes, {{"com.example.one", "first"}, {"com.example.two", std::string(300, 't')}});
    const std::string src = "/volumeUSB1/usbshare1/f", dst = "/volume1/photo/f";
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        tarvtest::RemoveAll("/volume1/photo/@eaDir");
        WriteFile(src, "data");
        WriteFile("/volumeUSB1/usbshare1/._f", side);
        WriteFile(dst, "data");
        EXPECT_EQ(TARVEACopy(src.c_str(), dst.c_str(), move, 0, -1, -1, 0, 0), 0);
        const std::string res = ReadFile("/volume1/photo/@eaDir/f@TarvResource");
        EXPECT_EQ(res, Normalised(kFinder, kForkBytes, "Mac OS X        "));
        const std::string stream = "/volume1/photo/@eaDir/f@TarvEAStream";
        EXPECT_EQ(Attribute(stream, "com.example.one"), "first");
        EXPECT_EQ(Attribute(stream, "com.example.two"), std::string(300, 't'));
        EXPECT_EQ(Exists("/volumeUSB1/usbshare1/._f"), !move);
    }

    // The attribute copy fails (a folder stands at the target stream's name): the side
    // file stays although the move goes on.
    tarvtest::RemoveAll("/volume1/photo/@eaDir");
    MakeDirs("/volume1/photo/@eaDir/f@TarvEAStream");
    WriteFile("/volumeUSB1/usbshare1/._f", side);
    EXPECT_EQ(TARVEACopy(src.c_str(), dst.c_str(), 1, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(ReadFile("/volumeUSB1/usbshare1/._f"), side);

    // A moved source no longer exists; its folder tells the file system.
    tarvtest::RemoveAll("/volume1/photo/@eaDir");
    unlink(src.c_str());
    EXPECT_EQ(TARVEACopy(src.c_str(), dst.c_str(), 1, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(Attribute("/volume1/photo/@eaDir/f@TarvEAStream", "com.example.one"), "first");
    EXPECT_EQ(ReadFile("/volume1/photo/@eaDir/f@TarvResource"), Normalised(kFinder, kForkBytes, "Mac OS X        "));
    EXPECT_FALSE(Exists("/volumeUSB1/usbshare1/._f"));
}

TEST_F(EaCopy, StreamsBecomeASideFileOnNtfs)
{
    tarvtest::NtfsVolume ntfs("/volumeUSB1/usbshare1");
    const std::string resource = Normalised(kFinder, kForkBytes, "TARVONIX        ");
    const struct {
        const char *target;
        const char *side;
    } cases[] = {
        {"/volumeUSB1/usbshare1/f", "/volumeUSB1/usbshare1/._f"},
        {"/volumeUSB1/usbshare1/a:b", "/volumeUSB1/usbshare1/._a-b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        for (const bool move : {false, true}) {
            SCOPED_TRACE(move ? "move" : "copy");
            tarvtest::RemoveAll("/volume1/photo/@eaDir");
            WriteFile("/volume1/photo/@eaDir/f@TarvResource", resource);
            WriteFile("/volume1/photo/@eaDir/f@TarvEAStream", MacSideFile(std::string(32, '\0'), "", {{"one", "1"}, {"two", "22"}}));
            WriteFile(c.target, "data");
            EXPECT_EQ(TARVEACopy("/volume1/photo/f", c.target, move, 0, -1, -1, 0, 0), 0);
            const std::string side = ReadFile(c.side);
            ASSERT_GT(side.size(), 82u);
            EXPECT_EQ(side.substr(50, 32), kFinder);
            EXPECT_EQ(side.substr(side.size() - kForkBytes.size()), kForkBytes);
            EXPECT_EQ(side.substr(46, 4), Be32(10));
            EXPECT_EQ(Attribute(c.side, "one"), "1");
            EXPECT_EQ(Attribute(c.side, "two"), "22");
            EXPECT_EQ(Exists("/volume1/photo/@eaDir/f@TarvResource"), !move);
            EXPECT_EQ(Exists("/volume1/photo/@eaDir/f@TarvEAStream"), !move);
            unlink(c.side);
            unlink(c.target);
        }
    }

    // A file with attributes but no resource copies nothing to a side-file volume.
    tarvtest::RemoveAll("/volume1/photo/@eaDir");
    WriteFile("/volume1/photo/@eaDir/f@TarvEAStream", MacSideFile(std::string(32, '\0'), "", {{"one", "1"}}));
    WriteFile("/volumeUSB1/usbshare1/f", "data");
    EXPECT_EQ(TARVEACopy("/volume1/photo/f", "/volumeUSB1/usbshare1/f", 1, 0, -1, -1, 0, 0), 0);
    EXPECT_FALSE(Exists("/volumeUSB1/usbshare1/._f"));
    EXPECT_TRUE(Exists("/volume1/photo/@eaDir/f@TarvEAStream"));
}

TEST_F(EaCopy, SideFileNameTooLongCopiesNothing)
{
    const std::string name(254, 'n');
    char res[4096];
    ASSERT_EQ(EAPath(1, ("/volume1/photo/" + name).c_str(), "TarvResource", res, sizeof res), 0);
    WriteFile(res, Normalised(kFinder, kForkBytes, "TARVONIX        "));
    MakeDirs("/volume1/fat");
    WriteFile("/volume1/fat/" + name, "data");
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVEACopy(("/volume1/photo/" + name).c_str(), ("/volume1/fat/" + name).c_str(), 0, 0, FS_TYPE_EXT3,
                         FS_TYPE_VFAT, 1, 1),
              0);
    EXPECT_TRUE(tarvtest::SyslogContains("filename too long"));
    EXPECT_EQ(tarvtest::Run({"/bin/ls", "-A", "/volume1/fat"}).out, name + "\n");
    EXPECT_EQ(Queued("photo"), "");
}

// Two stream volumes: the target "/volume2" is a small tmpfs of the test's.
TEST_F(EaCopy, StreamCopiesKeepTheSourceWhenTheTargetRefuses)
{
    const std::string stream = "/volume1/photo/@eaDir/f@TarvEAStream", res = "/volume1/photo/@eaDir/f@TarvResource";
    const std::string big(200 * 1024, 'x');
    const struct {
        const char *what;
        bool full, readOnly;
    } cases[] = {{"full", true, false}, {"read-only", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto target = fstest::Tmpfs("/volume2", "256k");
        MakeDirs("/volume2/d/@eaDir");
        WriteFile("/volume2/d/f", "data");
        WriteFile(stream, big);
        WriteFile(res, big);
        if (c.full)
            tarvtest::Run({"/bin/sh", "-c", "cat /dev/zero > /volume2/filler 2>/dev/null"});
        if (c.readOnly) {
            ASSERT_EQ(mount(nullptr, "/volume2", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        }
        EXPECT_EQ(TARVEACopy("/volume1/photo/f", "/volume2/d/f", 1, 0, FS_TYPE_EXT3, FS_TYPE_EXT3, 0, 0), 0);
        EXPECT_EQ(EACopyByFSType("/volume1/photo/f", "/volume2/d/f", 1, FS_TYPE_EXT3, FS_TYPE_EXT3), -1);
        EXPECT_EQ(ReadFile(stream), big);
        EXPECT_EQ(ReadFile(res), big);
    }

    // Without metadata nothing is copied and cp is not run; the target's "@eaDir" is made
    // all the same.
    auto target = fstest::Tmpfs("/volume2", "256k");
    tarvtest::RemoveAll("/volume1/photo/@eaDir");
    WriteFile("/volume2/f", "data");
    RecordingCp cp;
    EXPECT_EQ(EACopyByFSType("/volume1/photo/f", "/volume2/f", 1, FS_TYPE_EXT3, FS_TYPE_EXT3), 0);
    EXPECT_EQ(cp.Calls(), std::vector<std::string>{});
    struct stat made{};
    EXPECT_TRUE(lstat("/volume2/@eaDir", &made) == 0 && S_ISDIR(made.st_mode));
    EXPECT_EQ(tarvtest::Run({"/bin/ls", "-A", "/volume2/@eaDir"}).out, "");
    EXPECT_EQ(EACopyStreamFile("/volume1/photo/f", "/volume2/g", "TarvEAStream", 1), 0);

    // With metadata, a copy to ext4 and a move back.
    fstest::Volume ext4("ext4", "/volume3");
    WriteFile(stream, "attributes");
    WriteFile("/volume3/f", "data");
    EXPECT_EQ(TARVEACopy("/volume1/photo/f", "/volume3/f", 0, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(ReadFile("/volume3/@eaDir/f@TarvEAStream"), "attributes");
    EXPECT_EQ(Mode("/volume3/@eaDir/f@TarvEAStream"), Mode(stream));
    EXPECT_EQ(ReadFile(stream), "attributes");
    unlink(stream.c_str());
    EXPECT_EQ(TARVEACopy("/volume3/f", "/volume1/photo/f", 1, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(ReadFile(stream), "attributes");
    EXPECT_FALSE(Exists("/volume3/@eaDir/f@TarvEAStream"));
}

// A move tidies away the source's "@eaDir" only where it emptied a metadata folder of its
// own: the old per-file folder it carried, else the resource stream given up to a side file.
TEST_F(EaCopy, AMoveRemovesTheSourceEaDirOnlyWhereItEmptiedOne)
{
    const std::string eaDir = "/volume1/photo/@eaDir", res = eaDir + "/f@TarvResource";
    const struct {
        const char *what;
        bool perFileFolder;
        int withOld, dstFs;
        bool eaDirGone;
    } cases[] = {
        {"streams to streams", false, 0, FS_TYPE_EXT3, false},
        {"the old-folder flag without a per-file folder", false, 1, FS_TYPE_EXT3, false},
        {"the per-file folder carried", true, 1, FS_TYPE_EXT3, true},
        {"the resource stream to a side file", false, 0, FS_TYPE_VFAT, true},
        {"the resource stream to a side file, the old-folder flag set", false, 1, FS_TYPE_VFAT, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(eaDir);
        tarvtest::RemoveAll("/volume1/doc/@eaDir");
        unlink("/volume1/doc/._f");
        WriteFile(res, Normalised(kFinder, kForkBytes, "TARVONIX        "));
        if (c.perFileFolder)
            WriteFile(eaDir + "/f/TARV@thumb_S", "small");
        WriteFile("/volume1/doc/f", "data");
        EXPECT_EQ(TARVEACopy("/volume1/photo/f", "/volume1/doc/f", 1, c.withOld, FS_TYPE_EXT3, c.dstFs, 0, 0), 0);
        EXPECT_FALSE(Exists(res));
        EXPECT_EQ(tarvtest::Run({"/bin/ls", "-A", eaDir}).out, "");
        EXPECT_EQ(Exists(eaDir), !c.eaDirGone);
    }
}

// Type 6 given: the target folder is presented as HFS+, whose attributes the double keeps.
TEST_F(EaCopy, StreamsBecomeNativeAttributesOnHfsPlus)
{
    tarvtest::FsDouble fs;
    fs.PresentAs("/volume1/mac", tarvtest::kMagicHfsPlus);
    const std::string stream = "/volume1/photo/@eaDir/f@TarvEAStream", res = "/volume1/photo/@eaDir/f@TarvResource";
    const std::string fork(3000, 'r');
    WriteFile(stream, MacSideFile(std::string(32, '\0'), "", {{"one", "1"}, {"two", std::string(2000, '2')}}));
    WriteFile(res, Normalised(kFinder, fork, "TARVONIX        "));
    WriteFile("/volume1/mac/f", "data");
    EXPECT_EQ(TARVEACopy("/volume1/photo/f", "/volume1/mac/f", 1, 0, FS_TYPE_EXT3, FS_TYPE_HFSPLUS, 0, 0), 0);
    const std::map<std::string, std::string> want = {
        {"com.apple.FinderInfo", kFinder}, {"one", "1"}, {"two", std::string(2000, '2')}};
    EXPECT_EQ(fs.Attributes("/volume1/mac/f"), want);
    EXPECT_EQ(fs.Fork("/volume1/mac/f"), fork);
    EXPECT_FALSE(Exists(stream));
    EXPECT_FALSE(Exists(res));
}

// A double that refuses the Finder information.
const TARV_PLATFORM *g_under = nullptr;
int RefuseFinderInfo(const char *path, const char *name, const void *value, size_t size, int flags)
{
    if (strcmp(name, "com.apple.FinderInfo") == 0) {
        errno = EPERM;
        return -1;
    }
    return g_under->xattrSet(path, name, value, size, flags);
}

TEST_F(EaCopy, ResourceStaysWhenTheFinderInformationIsRefused)
{
    tarvtest::FsDouble fs;
    fs.PresentAs("/volume1/mac", tarvtest::kMagicHfsPlus);
    const TARV_PLATFORM under = *TARVPlatformGet();
    g_under = &under;
    TARV_PLATFORM refusing = under;
    refusing.xattrSet = RefuseFinderInfo;
    TARVPlatformSet(&refusing);
    const std::string stream = "/volume1/photo/@eaDir/f@TarvEAStream", res = "/volume1/photo/@eaDir/f@TarvResource";
    WriteFile(stream, MacSideFile(std::string(32, '\0'), "", {{"one", "1"}}));
    WriteFile(res, Normalised(kFinder, kForkBytes, "TARVONIX        "));
    WriteFile("/volume1/mac/f", "data");
    EXPECT_EQ(EACopyByFSType("/volume1/photo/f", "/volume1/mac/f", 1, FS_TYPE_EXT3, FS_TYPE_HFSPLUS), 0);
    TARVPlatformSet(&under);
    EXPECT_TRUE(Exists(res));
    EXPECT_FALSE(Exists(stream));
    EXPECT_EQ(fs.Attributes("/volume1/mac/f").count("one"), 1u);
}

TEST_F(EaCopy, NativeAttributesToNativeAndToStreams)
{
    const std::string big(5000, 'B');
    WriteFile("/volume1/photo/n", "data");
    ASSERT_EQ(setxattr("/volume1/photo/n", "user.small", "s", 1, 0), 0);
    ASSERT_EQ(setxattr("/volume1/photo/n", "user.big", big.data(), big.size(), 0), 0);

    WriteFile("/volume1/doc/n", "data");
    EXPECT_EQ(EACopyByFSType("/volume1/photo/n", "/volume1/doc/n", 0, FS_TYPE_HFSPLUS, FS_TYPE_HFSPLUS), 0);
    char value[8192];
    ssize_t n = getxattr("/volume1/doc/n", "user.big", value, sizeof value);
    EXPECT_EQ(std::string(value, n > 0 ? static_cast<size_t>(n) : 0), big);
    n = getxattr("/volume1/doc/n", "user.small", value, sizeof value);
    EXPECT_EQ(std::string(value, n > 0 ? static_cast<size_t>(n) : 0), "s");

    WriteFile("/volume1/plain/n", "data");
    EXPECT_EQ(TARVEACopy("/volume1/photo/n", "/volume1/plain/n", 0, 0, FS_TYPE_HFSPLUS, FS_TYPE_EXT3, 0, 0), 0);
    EXPECT_EQ(Attribute("/volume1/plain/@eaDir/n@TarvEAStream", "user.big"), big);
    EXPECT_EQ(Attribute("/volume1/plain/@eaDir/n@TarvEAStream", "user.small"), "s");
    EXPECT_FALSE(Exists("/volume1/plain/@eaDir/n@TarvResource"));
}

TEST_F(EaCopy, OldPerFileFolderIsCarried)
{
    WriteFile("/volume1/photo/@eaDir/f/TARV@thumb_S", "small");
    WriteFile("/volume1/photo/@eaDir/f/TARV@thumb_L", std::string(100 * 1024, 'L'));
    WriteFile("/volume1/doc/f", "data");
    EXPECT_EQ(TARVEACopy("/volume1/photo/f", "/volume1/doc/f", 0, 1, -1, -1, 0, 0), 0);
    EXPECT_EQ(ReadFile("/volume1/doc/@eaDir/f/TARV@thumb_S"), "small");
    EXPECT_EQ(Mode("/volume1/doc/@eaDir/f/TARV@thumb_S"), 0777u);
    EXPECT_EQ(Mode("/volume1/doc/@eaDir/f/TARV@thumb_L"), 0777u);
    EXPECT_TRUE(Exists("/volume1/photo/@eaDir/f/TARV@thumb_S"));

    // The target volume has room for one entry only (its inodes): the other one and the
    // folder stay.
    auto small = fstest::Tmpfs("/volume2", "1m,nr_inodes=5");
    WriteFile("/volume2/f", "data");
    EXPECT_EQ(TARVEACopy("/volume1/photo/f", "/volume2/f", 1, 1, -1, -1, 0, 0), 0);
    int moved = 0;
    for (const std::string name : {"TARV@thumb_S", "TARV@thumb_L"}) {
        const bool there = Exists("/volume2/@eaDir/f/" + name), kept = Exists("/volume1/photo/@eaDir/f/" + name);
        EXPECT_NE(there, kept) << name;
        moved += there ? 1 : 0;
    }
    EXPECT_EQ(moved, 1);

    // With room for both the folder goes.
    auto roomy = fstest::Tmpfs("/volume3", "1m");
    tarvtest::RemoveAll("/volume1/photo/@eaDir");
    WriteFile("/volume1/photo/@eaDir/f/TARV@thumb_S", "small");
    WriteFile("/volume1/photo/@eaDir/f/TARV@thumb_L", std::string(100 * 1024, 'L'));
    WriteFile("/volume3/f", "data");
    EXPECT_EQ(TARVEACopy("/volume1/photo/f", "/volume3/f", 1, 1, -1, -1, 0, 0), 0);
    EXPECT_EQ(ReadFile("/volume3/@eaDir/f/TARV@thumb_L"), std::string(100 * 1024, 'L'));
    EXPECT_FALSE(Exists("/volume1/photo/@eaDir"));
}

TEST_F(EaCopy, CopiesAndMovesQueueTheirIndexEntries)
{
    WriteFile("/volume1/photo/b.jpg", "jpeg");
    EXPECT_EQ(TARVEACopy("/volume1/photo/a.jpg", "/volume1/photo/b.jpg", 0, 0, -1, -1, 1, 1), 0);
    EXPECT_EQ(Queued("photo"), "a:b.jpg\n");
    EXPECT_EQ(ReadFile(TARV_MINDEX_QUEUE), "a:/volume1/photo/b.jpg\n");

    unlink(TARV_MINDEX_QUEUE);
    unlink(QueueOf("photo").c_str());
    WriteFile("/volume1/photo/c.jpg", "jpeg");
    EXPECT_EQ(TARVEACopy("/volume1/photo/a.jpg", "/volume1/photo/c.jpg", 1, 0, -1, -1, 1, 1), 0);
    EXPECT_EQ(Queued("photo"), "D:a.jpg\nA:c.jpg\n");
    EXPECT_EQ(ReadFile(TARV_MINDEX_QUEUE), "n:/volume1/photo/c.jpg:/volume1/photo/a.jpg\n");

    // Without the flags nothing is queued.
    unlink(TARV_MINDEX_QUEUE);
    unlink(QueueOf("photo").c_str());
    EXPECT_EQ(TARVEACopy("/volume1/photo/a.jpg", "/volume1/photo/b.jpg", 0, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(Queued("photo"), "");
    EXPECT_FALSE(Exists(TARV_MINDEX_QUEUE));
}

TEST_F(EaCopy, MetadataTargetsAreNeverFollowedThroughALink)
{
    WriteFile("/volume1/secret/x@TarvEAStream", "outside");
    WriteFile("/volume1/photo/@eaDir/f@TarvEAStream", "attributes");
    const struct {
        const char *what;
        const char *link;
        const char *to;
    } cases[] = {
        {"the target's @eaDir", "/volume1/doc/@eaDir", "/volume1/secret"},
        {"the target stream", "/volume1/doc/@eaDir/x@TarvEAStream", "/volume1/secret/x@TarvEAStream"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll("/volume1/doc/@eaDir");
        MakeDirs("/volume1/doc/@eaDir");
        tarvtest::RemoveAll(c.link);
        ASSERT_EQ(symlink(c.to, c.link), 0);
        WriteFile("/volume1/doc/x", "data");
        (void)EACopyStreamFile("/volume1/photo/f", "/volume1/doc/x", "TarvEAStream", 0);
        EXPECT_EQ(ReadFile("/volume1/secret/x@TarvEAStream"), "outside");
    }
}

// A file of root's outside every share, which links a share user swaps in point at, and a
// folder of root's holding files of the names root's copies and removals use.
constexpr char kVictim[] = "/etc/victim";
constexpr char kVictimText[] = "root's own secret\n";
constexpr char kRootDir[] = "/etc/rootdir";

void LayVictims()
{
    WriteFile(kVictim, kVictimText, 0600);
    tarvtest::RemoveAll(kRootDir);
    for (const char *name : {"TARV@thumb_S", "TARV@thumb_L", "._f", "@eaDir/f", "out"})
        WriteFile(std::string(kRootDir) + "/" + name, "root's file\n", 0644);
}

// The regular files below dir (links not followed) that hold the victim's text.
std::vector<std::string> VictimCopies(const std::string &dir)
{
    std::vector<std::string> found;
    for (const auto &[path, what] : tarvtest::TreeSnapshot(dir)) {
        if (what.find(kVictimText) != std::string::npos)
            found.push_back(path);
    }
    return found;
}

using tarvtest::Swapper;

// Moves a folder aside (within its parent) and puts a link in its place: 1 when done.
int SwapFolderForLink(const std::string &folder, const char *target)
{
    return rename(folder.c_str(), (folder + ".moved").c_str()) == 0 && symlink(target, folder.c_str()) == 0 ? 1 : 0;
}

// Replaces a file by a link to the victim: 2 when done.
int SwapFileForLink(const std::string &file)
{
    return unlink(file.c_str()) == 0 && symlink(kVictim, file.c_str()) == 0 ? 2 : 0;
}

void OwnedByTheUser(const std::vector<std::string> &paths)
{
    for (const std::string &p : paths)
        ASSERT_EQ(lchown(p.c_str(), tarvtest::kOtherUid, tarvtest::kUsersGid), 0) << p;
}

// The user swaps, the moment root opens the first entry of the old per-file folder, the
// other entry for a link to the victim, and the moment root makes the target's per-file
// folder, that folder for a link to a folder of root's.
TEST_F(EaCopy, OldFolderEntriesAndTargetSwappedMeanwhileAreNotFollowed)
{
    const std::string srcDir = "/volume1/photo/@eaDir/f", dstEa = "/volume1/doc/@eaDir";
    const std::vector<std::string> entries = {"TARV@thumb_S", "TARV@thumb_L"};
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        LayVictims();
        tarvtest::RemoveAll("/volume1/photo/@eaDir");
        tarvtest::RemoveAll(dstEa);
        MakeDirs(srcDir, 0777);
        MakeDirs(dstEa, 0777);
        ASSERT_EQ(chmod("/volume1/photo/@eaDir", 0777), 0);
        for (const std::string &e : entries)
            WriteFile(srcDir + "/" + e, "the user's " + e, 0666, tarvtest::kOtherUid, tarvtest::kUsersGid);
        WriteFile("/volume1/doc/f", "data");
        const auto rootBefore = tarvtest::TreeSnapshot(kRootDir);
        bool swappedSource = false, swappedTarget = false;
        Swapper user({{srcDir, IN_OPEN}, {dstEa, IN_CREATE}}, [&](const std::string &dir, const inotify_event &e) {
            const std::string name = e.len > 0 ? e.name : "";
            if (dir == dstEa && name == "f" && (e.mask & IN_ISDIR) && !swappedTarget) {
                swappedTarget = true;
                return SwapFolderForLink(dstEa + "/f", kRootDir);
            }
            if (dir == srcDir && !name.empty() && !swappedSource) {
                swappedSource = true;
                return SwapFileForLink(srcDir + "/" + (name == entries[0] ? entries[1] : entries[0]));
            }
            return 0;
        });
        ASSERT_TRUE(user.ready());
        (void)TARVEACopy("/volume1/photo/f", "/volume1/doc/f", move, 1, -1, -1, 0, 0);
        // The target is always swapped; the source entry only when root's copy is slower than
        // the user (it was, while it ran "cp" for each entry).
        EXPECT_EQ(user.Finish() & 1, 1) << "the user could not swap the target";
        EXPECT_EQ(ReadFile(kVictim), kVictimText);
        EXPECT_EQ(Mode(kVictim), 0600u);
        EXPECT_EQ(tarvtest::TreeSnapshot(kRootDir), rootBefore);
        EXPECT_EQ(VictimCopies("/volume1/doc"), std::vector<std::string>{});
    }
}

// Side files between two volumes presented as FAT: a source side file that is a link to
// the victim, and the target's folder swapped for a link to a folder of root's the moment
// root makes the copied file in it.
TEST_F(EaCopy, SideFileCopiesFollowNoLink)
{
    tarvtest::FsDouble fs;
    fs.PresentAs("/volume1/fat1", tarvtest::kMagicVfat);
    fs.PresentAs("/volume1/fat2", tarvtest::kMagicVfat);
    const struct {
        const char *what;
        bool linkedSource, swappedTarget;
    } cases[] = {
        {"a source side file linked to the victim", true, false},
        {"the target folder swapped when the copy is made", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LayVictims();
        tarvtest::RemoveAll("/volume1/fat1");
        tarvtest::RemoveAll("/volume1/fat2");
        MakeDirs("/volume1/fat2/dir", 0777);
        WriteFile("/volume1/fat1/f", "data", 0644, tarvtest::kOtherUid, tarvtest::kUsersGid);
        if (c.linkedSource) {
            ASSERT_EQ(symlink(kVictim, "/volume1/fat1/._f"), 0);
        } else {
            WriteFile("/volume1/fat1/._f", "the user's side file", 0644, tarvtest::kOtherUid, tarvtest::kUsersGid);
        }
        OwnedByTheUser({"/volume1/fat1", "/volume1/fat1/._f", "/volume1/fat2", "/volume1/fat2/dir"});
        const auto rootBefore = tarvtest::TreeSnapshot(kRootDir);
        bool swapped = false;
        Swapper user({{"/volume1/fat2/dir", IN_CREATE}}, [&](const std::string &, const inotify_event &e) {
            if (!c.swappedTarget || swapped || e.len == 0 || strcmp(e.name, "f") != 0)
                return 0;
            swapped = true;
            return SwapFolderForLink("/volume1/fat2/dir", kRootDir);
        });
        ASSERT_TRUE(user.ready());
        (void)TARVCopyFileCopy("/volume1/fat1/f", "/volume1/fat2/dir/f", nullptr, -1, 0);
        EXPECT_EQ(user.Finish(), c.swappedTarget ? 1 : 0);
        EXPECT_EQ(ReadFile(kVictim), kVictimText);
        EXPECT_EQ(tarvtest::TreeSnapshot(kRootDir), rootBefore);
        EXPECT_EQ(VictimCopies("/volume1/fat2"), std::vector<std::string>{});
    }
}

// The metadata folders of a target whose folder is a link to a folder of root's holding
// "@eaDir/f": the file stays, and no "@eaDir" is made there.
TEST_F(EaCopy, TargetPreparationThroughALinkedFolderTouchesNothing)
{
    for (const int layout : {0, 1}) {
        SCOPED_TRACE(layout);
        LayVictims();
        if (layout == 1)
            tarvtest::RemoveAll(std::string(kRootDir) + "/@eaDir");
        tarvtest::RemoveAll("/volume1/linked");
        ASSERT_EQ(symlink(kRootDir, "/volume1/linked"), 0);
        const auto rootBefore = tarvtest::TreeSnapshot(kRootDir);
        char out[4096];
        EXPECT_EQ(EACopyTargetDirPrepare(layout, "/volume1/linked/f", out, sizeof out), -1);
        EXPECT_EQ(tarvtest::TreeSnapshot(kRootDir), rootBefore);
    }
}

// An access list in the kernel's attribute form granting user 4242 read and write.
std::string GrantingAcl()
{
    std::string v;
    const auto le32 = [&](uint32_t x) { v += std::string{char(x), char(x >> 8), char(x >> 16), char(x >> 24)}; };
    const auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
        v += std::string{char(tag), char(tag >> 8), char(perm), char(perm >> 8)};
        le32(id);
    };
    le32(2);
    entry(0x01, 6, 0xFFFFFFFF);
    entry(0x02, 6, tarvtest::kOtherUid);
    entry(0x04, 0, 0xFFFFFFFF);
    entry(0x10, 6, 0xFFFFFFFF);
    entry(0x20, 0, 0xFFFFFFFF);
    return v;
}

// Streams onto a target presented as HFS+: the user's stream holds many attributes and an
// access list, and the user swaps the target for a link to the victim the moment root opens
// the stream. Root's file gets nothing; without the swap the target gets the attributes,
// but never a name of the system's own namespaces.
TEST_F(EaCopy, NativeAttributesGoOnlyToTheTargetAndNeverIntoSystemNames)
{
    tarvtest::FsDouble fs;
    fs.PresentAs("/volume1/mac", tarvtest::kMagicHfsPlus);
    std::vector<std::pair<std::string, std::string>> attrs;
    std::map<std::string, std::string> want;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "user.a" + std::to_string(100 + i);
        attrs.emplace_back(name, std::string(200, 'v'));
        want[name] = std::string(200, 'v');
    }
    attrs.emplace_back("system.posix_acl_access", GrantingAcl());
    attrs.emplace_back("security.capability", "cap");
    attrs.emplace_back("trusted.overlay.opaque", "y");
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "the target swapped" : "no swap");
        LayVictims();
        tarvtest::RemoveAll("/volume1/mac");
        tarvtest::RemoveAll("/volume1/photo/@eaDir");
        MakeDirs("/volume1/mac", 0777);
        WriteFile("/volume1/mac/f", "data", 0644, tarvtest::kOtherUid, tarvtest::kUsersGid);
        WriteFile("/volume1/photo/@eaDir/f@TarvEAStream", MacSideFile(std::string(32, '\0'), "", attrs));
        bool swapped = false;
        Swapper user({{"/volume1/photo/@eaDir", IN_OPEN}}, [&](const std::string &, const inotify_event &e) {
            if (!swap || swapped || e.len == 0 || strcmp(e.name, "f@TarvEAStream") != 0)
                return 0;
            swapped = true;
            return unlink("/volume1/mac/f") == 0 && symlink(kVictim, "/volume1/mac/f") == 0 ? 1 : 0;
        });
        ASSERT_TRUE(user.ready());
        (void)EACopyByFSType("/volume1/photo/f", "/volume1/mac/f", 0, FS_TYPE_EXT3, FS_TYPE_HFSPLUS);
        EXPECT_EQ(user.Finish(), swap ? 1 : 0) << "the user could not swap";
        EXPECT_EQ(ReadFile(kVictim), kVictimText);
        EXPECT_EQ(Mode(kVictim), 0600u);
        EXPECT_EQ(listxattr(kVictim, nullptr, 0), 0) << "root's file got attributes";
        EXPECT_TRUE(fs.Attributes(kVictim).empty());
        if (!swap) {
            EXPECT_EQ(fs.Attributes("/volume1/mac/f"), want);
        }
    }
}

// A source a user made a link to root's file, at its name or on the way, gives none of
// root's attribute values to the user's copy: they are read from the source opened
// without a link, never through its name.
TEST_F(EaCopy, SourceAttributesAreNeverReadThroughALink)
{
    tarvtest::FsDouble fs;
    fs.PresentAs("/volume1/mac", tarvtest::kMagicHfsPlus);
    fs.PresentAs(kRootDir, tarvtest::kMagicHfsPlus);
    const std::string secret = std::string(kRootDir) + "/secret";
    struct Case {
        const char *name;
        const char *src;
        int dstType;
        const char *dst;
    } cases[] = {
        {"a link at the name, to HFS+", "/volume1/mac/f", FS_TYPE_HFSPLUS, "/volume1/mac/out"},
        {"a link at the name, to a stream", "/volume1/mac/f", FS_TYPE_EXT3, "/volume1/plain/out"},
        {"a link on the way, to HFS+", "/volume1/mac/sub/secret", FS_TYPE_HFSPLUS, "/volume1/mac/out"},
        {"a link on the way, to a stream", "/volume1/mac/sub/secret", FS_TYPE_EXT3, "/volume1/plain/out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LayVictims();
        tarvtest::RemoveAll("/volume1/mac");
        tarvtest::RemoveAll("/volume1/plain");
        WriteFile(secret, "root's file\n", 0600);
        fs.SetAttribute(secret, "user.secret", "root's value");
        MakeDirs("/volume1/mac", 0777);
        WriteFile("/volume1/mac/out", "data", 0644, tarvtest::kOtherUid, tarvtest::kUsersGid);
        WriteFile("/volume1/plain/out", "data", 0644, tarvtest::kOtherUid, tarvtest::kUsersGid);
        ASSERT_EQ(symlink(secret.c_str(), "/volume1/mac/f"), 0);
        ASSERT_EQ(symlink(kRootDir, "/volume1/mac/sub"), 0);
        (void)EACopyByFSType(c.src, c.dst, 0, FS_TYPE_HFSPLUS, c.dstType);
        EXPECT_TRUE(fs.Attributes(c.dst).empty());
        const std::string stream = "/volume1/plain/@eaDir/out@TarvEAStream";
        if (tarvtest::Exists(stream)) {
            EXPECT_EQ(ReadFile(stream).find("root's value"), std::string::npos);
        }
        EXPECT_EQ(fs.Attributes(secret).size(), 1u);
    }
    // The source itself, reached without a link, still gives its values.
    tarvtest::RemoveAll("/volume1/mac");
    MakeDirs("/volume1/mac", 0777);
    WriteFile("/volume1/mac/f", "data");
    WriteFile("/volume1/mac/out", "data");
    fs.SetAttribute("/volume1/mac/f", "user.x", "1");
    EXPECT_EQ(EACopyByFSType("/volume1/mac/f", "/volume1/mac/out", 0, FS_TYPE_HFSPLUS, FS_TYPE_HFSPLUS), 0);
    EXPECT_EQ(fs.Attributes("/volume1/mac/out"), (std::map<std::string, std::string>{{"user.x", "1"}}));
}

// Through "@eaDir" swapped for a link, a FIFO where the source stream was, or a stream of
// several links, the metadata copies touch nothing of root's and never hang.
TEST_F(EaCopy, StreamsAreReachedOnlyThroughTheFilesOwnFolders)
{
    tarvtest::FsDouble fs;
    fs.PresentAs("/volume1/mac", tarvtest::kMagicHfsPlus);
    // A folder of root's that holds a stream of the target's name.
    const std::string rootStream = std::string(kRootDir) + "/n@TarvEAStream";
    const auto fresh = [&] {
        LayVictims();
        WriteFile(rootStream, "root's stream", 0600);
        tarvtest::RemoveAll("/volume1/mac");
        tarvtest::RemoveAll("/volume1/plain");
        tarvtest::RemoveAll("/volume1/photo/@eaDir");
        WriteFile("/volume1/mac/n", "data");
        fs.SetAttribute("/volume1/mac/n", "user.x", "1");
        WriteFile("/volume1/plain/n", "data");
    };

    // The target's "@eaDir" is a link to root's folder.
    fresh();
    ASSERT_EQ(symlink(kRootDir, "/volume1/plain/@eaDir"), 0);
    const auto before = tarvtest::TreeSnapshot(kRootDir);
    (void)EACopyByFSType("/volume1/mac/n", "/volume1/plain/n", 0, FS_TYPE_HFSPLUS, FS_TYPE_EXT3);
    EXPECT_EQ(tarvtest::TreeSnapshot(kRootDir), before);
    EXPECT_EQ(ReadFile(rootStream), "root's stream");

    // The target stream is a hard link of a stream of root's on the same volume (linked as
    // root: the state a user leaves where fs.protected_hardlinks is 0).
    fresh();
    MakeDirs("/volume1/plain/@eaDir");
    WriteFile("/volume1/@root/s", "root's stream", 0600);
    ASSERT_EQ(link("/volume1/@root/s", "/volume1/plain/@eaDir/n@TarvEAStream"), 0);
    (void)EACopyByFSType("/volume1/mac/n", "/volume1/plain/n", 0, FS_TYPE_HFSPLUS, FS_TYPE_EXT3);
    EXPECT_EQ(ReadFile("/volume1/@root/s"), "root's stream");

    // A FIFO at the source stream's name: the copy onto HFS+ ends at once.
    fresh();
    MakeDirs("/volume1/photo/@eaDir");
    ASSERT_EQ(mkfifo("/volume1/photo/@eaDir/f@TarvEAStream", 0666), 0);
    WriteFile("/volume1/photo/f", "data");
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        alarm(5);
        (void)EACopyByFSType("/volume1/photo/f", "/volume1/mac/n", 0, FS_TYPE_EXT3, FS_TYPE_HFSPLUS);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the copy hung on the FIFO";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// A target whose last component is "." or ".." names no file: its old per-file folder is
// none, and neither "@eaDir" nor the folder above it is emptied or removed for it.
TEST_F(EaCopy, TargetPreparationOfANameThatIsNoFileRemovesNothing)
{
    for (const char *target : {"/volume1/doc/.", "/volume1/doc/.."}) {
        SCOPED_TRACE(target);
        WriteFile("/volume1/doc/@eaDir/other/TARV@thumb_S", "another file's thumbnail");
        WriteFile("/volume1/doc/@eaDir/other@TarvEAStream", "another file's stream");
        WriteFile("/volume1/doc/kept", "a file");
        char out[4096];
        EXPECT_EQ(EACopyTargetDirPrepare(0, target, out, sizeof out), -1);
        EXPECT_EQ(ReadFile("/volume1/doc/@eaDir/other/TARV@thumb_S"), "another file's thumbnail");
        EXPECT_EQ(ReadFile("/volume1/doc/@eaDir/other@TarvEAStream"), "another file's stream");
        EXPECT_EQ(ReadFile("/volume1/doc/kept"), "a file");
    }
}

}  // namespace
