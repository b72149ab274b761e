// Placing a service's data on a volume, moving it between volumes and finding where it
// is, over real ext4 loop volumes, the storage-space fixture and the real cp, mv and rm.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../storage/fs/fs_fixture.h"
#include "../../accounts/share/share_fixture.h"
#include "../../storage/space/space_fixture.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/lock.h"
#include "tarv/platform.h"
#include "tarv/service_link.h"
#include "tarv/volume.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// Places, moves, finds and removes the data of services on real ext4 volumes. The main fixture
// builds two storage spaces, mounts a volume for each and starts with an empty "/var/services". A
// typical test lays out data, sets the service's link, makes the call and then compares folders,
// link, error code and system log. Rows read with Row() are snapshots of the link, so they have to
// be read after it is set. Recording programs take the place of cp, mv or killall where a test
// counts runs or forces a failure. Two further fixtures add the service shares and a hand-built
// volume list.
const char kConf[] = "[global]\n\tworkgroup=WG\n";
const char kUsb1[] = "/volumeUSB1/usbshare1-1";

// Returns the link's own text, also when its target is gone. The buffer is zeroed and one byte
// longer than what readlink may fill, as readlink writes no terminator.
std::string LinkOf(const std::string &link)
{
    char buf[256] = {};
    return readlink(link.c_str(), buf, sizeof buf - 1) < 0 ? std::string("<none>") : std::string(buf);
}

// The inode of the link itself, or 0 when there is none. It shows whether a link was left alone or
// replaced by a new one with the same text, which LinkOf() cannot tell.
ino_t LinkInode(const std::string &link)
{
    struct stat st{};
    return lstat(link.c_str(), &st) == 0 ? st.st_ino : 0;
}

// What two copies of an entry must have in common. The defaulted comparison takes in each field,
// so a field added here is compared as well. Times count in whole seconds.
struct Entry {
    mode_t mode;
    uid_t uid;
    gid_t gid;
    time_t mtime;
    std::string content;
    bool operator==(const Entry &o) const = default;
};
// The mode is printed in octal, then the stream goes back to decimal for the ids and the time.
std::ostream &operator<<(std::ostream &os, const Entry &e)
{
    return os << std::oct << e.mode << std::dec << " " << e.uid << ":" << e.gid << " t" << e.mtime << " [" << e.content
              << "]";
}

// Every entry of a tree (the top included as "."), with what cp -a must keep.
std::map<std::string, Entry> Tree(const std::string &root)
{
    std::map<std::string, Entry> out;
    auto add = [&](const std::string &path, const std::string &name) {
        // lstat keeps a symbolic link as a link, so a copy that turned it into a file would differ
        // in mode.
        struct stat st{};
        if (lstat(path.c_str(), &st) != 0)
            return;
        out[name] = {st.st_mode, st.st_uid, st.st_gid, st.st_mtime, S_ISREG(st.st_mode) ? ReadFile(path) : ""};
    };
    // A missing root gives an empty map; the directory iterator would throw on it.
    if (!Exists(root))
        return out;
    // Names are kept relative to the root, so "/volume1/@database/mysql/ibdata1" becomes "ibdata1"
    // and trees on different volumes can be compared.
    for (const auto &e : std::filesystem::recursive_directory_iterator(root))
        add(e.path().string(), e.path().string().substr(root.size() + 1));
    add(root, ".");  // last: the walk above must not change the top's times
    return out;
}

// The names directly inside a folder, in no fixed order. A missing folder gives the same empty
// list as an empty one, so existence has to be checked separately where it matters.
std::vector<std::string> Entries(const std::string &dir)
{
    std::vector<std::string> out;
    if (!Exists(dir))
        return out;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    return out;
}

// A failed ASSERT in this helper ends the helper and marks the test as failed, but the test itself
// goes on. chmod and the time call follow links, so this is meant for files and folders.
void Own(const std::string &path, uid_t uid, gid_t gid, mode_t mode, time_t mtime)
{
    ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A database folder with files and a folder of other owners, modes and times.
void DatabaseTree(const std::string &root)
{
    MakeDirs(root + "/mysql");
    WriteFile(root + "/ibdata1", "rows");
    WriteFile(root + "/mysql/user.frm", "users");
    // The link is relative, so it leads to the copied file once the folder has moved.
    ASSERT_EQ(symlink("ibdata1", (root + "/current").c_str()), 0);
    // Ownership and times are set after the last entry is created, because a new entry changes the
    // time of its folder. The values differ from entry to entry, so a copy that gives them a
    // common owner, mode or time is noticed.
    Own(root + "/ibdata1", 999, 998, 0640, 1000000000);
    Own(root + "/mysql/user.frm", 999, 998, 0600, 1100000000);
    Own(root + "/mysql", 999, 998, 0700, 1200000000);
    Own(root, 1024, 100, 0750, 1300000000);
}

// Builds the map text for one space on a single array: Map(11, 1) puts "/volume1" on /dev/md11
// with the array id "u11".
std::string Map(int md, int number)
{
    const std::string dev = "/dev/md" + std::to_string(md);
    return spacetest::MapSpace(dev, "/volume" + std::to_string(number),
                               spacetest::MapRaid(dev, "u" + std::to_string(md), "raid1"));
}

// A result of 0 is fine, as a service without a link still has its row. The row does not follow
// later changes of the link.
TARV_SERVICE_SETTING Row(int id)
{
    TARV_SERVICE_SETTING row{};
    EXPECT_GE(TARVServiceSettingGet(id, &row), 0) << id;
    return row;
}

// "/volume1" and "/volume2" are ext4 volumes of the head unit's spaces.
class ServiceVolume : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        Base();
        // Two arrays on separate disk pairs, so each volume has a space of its own. The map then
        // ties them to the mount points.
        spacetest::AddArray("md11", 1, {"sda3", "sdb3"});
        spacetest::AddArray("md12", 1, {"sdc3", "sdd3"});
        spacetest::WriteMap(Map(11, 1) + Map(12, 2));
        v1_ = std::make_unique<fstest::Volume>("ext4", "/volume1");
        v2_ = std::make_unique<fstest::Volume>("ext4", "/volume2");
        shares::Write(kConf, disktest::kDefaults);
        tarvtest::RemoveAll("/var/services");
        MakeDirs("/var/services");
    }
    void TearDown() override
    {
        // Extra mounts go before the main volumes. Held locks and an installed platform are
        // cleared before the base class takes down its own state, so that the next test does not
        // inherit them.
        mounts_.clear();
        usb_.reset();
        v2_.reset();
        v1_.reset();
        TLIBCFileLockCloseAll();
        TARVPlatformSet(nullptr);
        SpaceAppliance::TearDown();
    }
    // Rewrites the whole defaults file with the extra lines at the end. Rows read earlier keep
    // their old values.
    static void Defaults(const std::string &extra) { shares::WriteDefaults(std::string(disktest::kDefaults) + extra); }
    static void Link(const std::string &name, const std::string &target)
    {
        const std::string link = "/var/services/" + name;
        // symlink fails on an existing name, so an old link goes first; that there may be none is
        // no error. The target does not have to exist.
        unlink(link.c_str());
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    }
    void UsbVolume() { usb_ = std::make_unique<fstest::Volume>("ext4", kUsb1); }
    // A stand-in at path that records its calls and runs the real program (copied aside
    // first) with the same arguments, then exits with status (-1: the program's own).
    static tarvtest::StandIn Wrap(const std::string &path, int status = -1)
    {
        const std::string real = "/tmp/real." + path.substr(path.rfind('/') + 1);
        // Copied only once: after the first call the path holds the recording script, and copying
        // that would make it run itself. For "/bin/cp" the real program lies in "/tmp/real.cp".
        if (!Exists(real))
            WriteFile(real, ReadFile(path), 0755);
        tarvtest::StandIn s = tarvtest::InstallStandIn(path);
        // The quoted "$@" passes arguments with blanks on unchanged. Without the added exit, the
        // script ends with the real program's status.
        s.Script(real + " \"$@\"" + (status < 0 ? std::string() : "; exit " + std::to_string(status)));
        return s;
    }

    std::unique_ptr<fstest::Volume> v1_, v2_, usb_;
    std::vector<std::unique_ptr<fstest::Mount>> mounts_;
};

TEST_F(ServiceVolume, DatabaseMoveKeepsTheDataAndLeavesNoTemporaryCopy)
{
    DatabaseTree("/volume1/@database/mysql");
    // Taken before the move, since the old folder is gone afterwards. It covers owners, modes,
    // times and contents.
    const auto before = Tree("/volume1/@database/mysql");
    Link("mysql", "/volume1/@database/mysql");

    ASSERT_EQ(TARVServiceVolumeSet(SERV_SHARE_ID_MYSQL, "/volume2"), 0);

    EXPECT_EQ(Tree("/volume2/@database/mysql"), before);
    struct stat st{};
    // The "@database" folder above the data is new on this volume and gets 1024:100 with 0755,
    // apart from the 0750 that the moved folder keeps.
    ASSERT_EQ(stat("/volume2/@database", &st), 0);
    EXPECT_EQ(st.st_uid, 1024u);
    EXPECT_EQ(st.st_gid, 100u);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(Entries("/volume2/@tmp"), std::vector<std::string>{});
    EXPECT_FALSE(Exists("/volume1/@database/mysql"));
    EXPECT_EQ(LinkOf("/var/services/mysql"), "/volume2/@database/mysql");
}

TEST_F(ServiceVolume, DatabaseMoveWhoseCopyFailsKeepsTheOldDataAndLink)
{
    DatabaseTree("/volume1/@database/mysql");
    const auto before = Tree("/volume1/@database/mysql");
    Link("mysql", "/volume1/@database/mysql");
    // The copy gets under way, then fails.
    tarvtest::StandIn cp = Wrap("/bin/cp", 1);

    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVServiceVolumeSet(SERV_SHARE_ID_MYSQL, "/volume2"), -1);

    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_COPY);
    // One run of cp: the failed copy is not tried again.
    ASSERT_EQ(cp.Calls().size(), 1u);
    EXPECT_EQ(Tree("/volume1/@database/mysql"), before);
    EXPECT_EQ(LinkOf("/var/services/mysql"), "/volume1/@database/mysql");
    // The staged copy is cleaned up, and the old tree above is unchanged down to its times.
    EXPECT_EQ(Entries("/volume2/@tmp"), std::vector<std::string>{});
    EXPECT_TRUE(tarvtest::SyslogContains("change database volume from /volume1/@database/mysql to "
                                         "/volume2/@database/mysql failed."));
}

TEST_F(ServiceVolume, DatabaseMoveIsDoneOnceTheCopyIsInPlace)
{
    DatabaseTree("/volume1/@database/mysql");
    const auto before = Tree("/volume1/@database/mysql");
    Link("mysql", "/volume1/@database/mysql");
    // The immutable flag stops even root from deleting the file, so the copy succeeds and the
    // removal of the old folder fails.
    ASSERT_EQ(tarvtest::Run({"/usr/bin/chattr", "+i", "/volume1/@database/mysql/ibdata1"}).status, 0);

    const int rc = TARVServiceVolumeSet(SERV_SHARE_ID_MYSQL, "/volume2");
    // The flag is cleared before the checks, with the result kept in rc, so that the file can be
    // removed again whatever the checks find.
    tarvtest::Run({"/usr/bin/chattr", "-i", "/volume1/@database/mysql/ibdata1"});

    // The move still counts as done: the link and the data are on the new volume, and the leftover
    // old file is only reported in the system log.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(LinkOf("/var/services/mysql"), "/volume2/@database/mysql");
    EXPECT_EQ(Tree("/volume2/@database/mysql"), before);
    EXPECT_TRUE(Exists("/volume1/@database/mysql/ibdata1"));
    EXPECT_TRUE(tarvtest::SyslogContains("Execute [rm -rf /volume1/@database/mysql] failed"));
    EXPECT_EQ(Entries("/volume2/@tmp"), std::vector<std::string>{});
}

TEST_F(ServiceVolume, DataLargerThanTheNewVolumesFreeSpaceIsNotCopied)
{
    mounts_.push_back(fstest::Tmpfs("/volume3", "1m"));
    MakeDirs("/volume1/@database/mysql");
    // 3 << 20 is 3 MiB of data for a volume of 1 MiB.
    WriteFile("/volume1/@database/mysql/ibdata1", std::string(3 << 20, 'x'));
    Link("mysql", "/volume1/@database/mysql");
    const TARV_SERVICE_SETTING row = Row(SERV_SHARE_ID_MYSQL);
    // This cp only records and copies nothing; the test expects no run at all, because the size is
    // checked beforehand.
    const auto calls = tarvtest::InstallStandIn("/bin/cp");

    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVServiceVolumeChange(&row, "/volume3"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_VOLUME_TOO_SMALL);
    EXPECT_EQ(calls.Calls().size(), 0u);
    EXPECT_EQ(Entries("/volume3/@database"), std::vector<std::string>{});
    // The refusal comes before the staging folder is made, so the new volume is left without one.
    EXPECT_FALSE(Exists("/volume3/@tmp"));
    EXPECT_TRUE(Exists("/volume1/@database/mysql/ibdata1"));
}

TEST_F(ServiceVolume, PlacementOnTheVolumeTheLinkNamesChangesNothing)
{
    MakeDirs("/volume1/@download");
    WriteFile("/volume1/@download/film", "frames");
    Link("download", "/volume1/@download");
    // Remembered to show that the link is not even rewritten with the same target.
    const ino_t link = LinkInode("/var/services/download");
    // Trailing slashes do not make another volume: "/volume1//" is still where the link leads, so
    // neither data nor link is touched.
    for (const char *volume : {"/volume1", "/volume1/", "/volume1//"}) {
        SCOPED_TRACE(volume);
        EXPECT_EQ(TARVServiceVolumeSet(SERV_SHARE_ID_DOWNLOAD, volume), 0);
        EXPECT_EQ(LinkInode("/var/services/download"), link);
        EXPECT_EQ(LinkOf("/var/services/download"), "/volume1/@download");
        EXPECT_EQ(ReadFile("/volume1/@download/film"), "frames");
        EXPECT_FALSE(Exists("/volume1/@tmp"));
    }
}

TEST_F(ServiceVolume, ServiceWithoutLinkGetsItsFolderAndLink)
{
    const struct {
        int id;
        const char *name, *folder;
    } cases[] = {
        {SERV_SHARE_ID_MYSQL, "mysql", "/volume2/@database/mysql"},
        {SERV_SHARE_ID_DOWNLOAD, "download", "/volume2/@download"},
    };
    // Data with the right folder name lies on the first volume, but no link names it. Placing the
    // service must not pick it up.
    MakeDirs("/volume1/@download");
    WriteFile("/volume1/@download/film", "frames");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder per row, so the count below belongs to this service alone.
        const auto cp = tarvtest::InstallStandIn("/bin/cp");
        ASSERT_EQ(TARVServiceVolumeSet(c.id, "/volume2"), 0);
        struct stat st{};
        ASSERT_EQ(stat(c.folder, &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, 1024u);
        EXPECT_EQ(st.st_gid, 100u);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        // The new folder starts empty, which shows that the file on the first volume was not
        // brought over.
        EXPECT_EQ(Entries(c.folder), std::vector<std::string>{});
        EXPECT_EQ(LinkOf(std::string("/var/services/") + c.name), c.folder);
        EXPECT_EQ(cp.Calls().size(), 0u);
    }
    // A folder of the same name on another volume is not the service's data.
    EXPECT_EQ(ReadFile("/volume1/@download/film"), "frames");
}

TEST_F(ServiceVolume, HiddenFolderMovesToUsbThroughTheStagingFolderBesideIt)
{
    UsbVolume();
    MakeDirs("/volume1/@download/incoming");
    WriteFile("/volume1/@download/incoming/film", "frames");
    Link("download", "/volume1/@download");
    // mv keeps working here, so a move that used it would still succeed and would show up only in
    // the recorded calls.
    const tarvtest::StandIn mv = Wrap("/bin/mv");

    ASSERT_EQ(TARVServiceVolumeSet(SERV_SHARE_ID_DOWNLOAD, kUsb1), 0);

    EXPECT_EQ(ReadFile(std::string(kUsb1) + "/@download/incoming/film"), "frames");
    // The staged folder is renamed into place, never moved by a program that follows links.
    EXPECT_EQ(mv.CommandLines(), std::vector<std::string>{});
    // Only the metadata folder the staged copy got beside it stays.
    EXPECT_EQ(Entries(std::string(kUsb1) + "/@tmp"), std::vector<std::string>{"@eaDir"});
    // The source goes once the data is in place, and the link then leads to the USB volume.
    EXPECT_FALSE(Exists("/volume1/@download"));
    EXPECT_EQ(LinkOf("/var/services/download"), std::string(kUsb1) + "/@download");
}

TEST_F(ServiceVolume, HiddenFolderMovesBetweenInternalVolumes)
{
    MakeDirs("/volume1/@download/incoming");
    WriteFile("/volume1/@download/incoming/film", "frames");
    Link("download", "/volume1/@download");

    // The two volumes are separate file systems, so the nested folder has to be copied; a rename
    // cannot cross between them.
    ASSERT_EQ(TARVServiceVolumeSet(SERV_SHARE_ID_DOWNLOAD, "/volume2"), 0);

    EXPECT_EQ(ReadFile("/volume2/@download/incoming/film"), "frames");
    EXPECT_FALSE(Exists("/volume1/@download"));
    EXPECT_EQ(LinkOf("/var/services/download"), "/volume2/@download");
}

TEST_F(ServiceVolume, VolumeChangeArguments)
{
    TARV_SERVICE_SETTING photo = Row(SERV_SHARE_ID_PHOTO);
    // The row has no link and so no volume; one is filled in by hand to make this a real change
    // from "/volume1" to "/volume2".
    snprintf(photo.szVolumePath, sizeof photo.szVolumePath, "/volume1");
    // The data of a shared-folder service is not moved by this call. It reports success and leaves
    // the new volume with nothing but ext4's own "lost+found".
    EXPECT_EQ(TARVServiceVolumeChange(&photo, "/volume2"), 0);
    EXPECT_EQ(Entries("/volume2"), std::vector<std::string>{"lost+found"});

    const TARV_SERVICE_SETTING mysql = Row(SERV_SHARE_ID_MYSQL);
    // The cast gives both entries one type; a bare nullptr beside a string would leave the list's
    // type undecided.
    for (const char *volume : {static_cast<const char *>(nullptr), ""}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVServiceVolumeChange(&mysql, volume), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(TARVServiceVolumeChange(nullptr, "/volume2"), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (0 != *szNewVolume)=[0]"));
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVServiceVolumeSet(SERV_SHARE_ID_MYSQL, ""), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVServiceVolumeSet(0, "/volume2"), -1);
}

TEST_F(ServiceVolume, ChoiceWithoutDataTakesTheFirstUsableVolume)
{
    const TARV_SERVICE_SETTING download = Row(SERV_SHARE_ID_DOWNLOAD);
    char volume[52] = {};
    // 1 means that a volume was chosen. With no data to be found, the first usable volume in the
    // list is taken.
    EXPECT_EQ(TARVServiceNewVolumeDecide(&download, volume, sizeof volume), 1);
    EXPECT_STREQ(volume, "/volume1");

    // Data already on the second volume wins over the first.
    MakeDirs("/volume2/@download");
    EXPECT_EQ(TARVServiceNewVolumeDecide(&download, volume, sizeof volume), 1);
    EXPECT_STREQ(volume, "/volume2");

    // A read-only volume holds no data.
    ASSERT_EQ(mount(nullptr, "/volume2", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    // The remount leaves the folder on the second volume visible, yet the choice falls back to the
    // first one.
    EXPECT_EQ(TARVServiceNewVolumeDecide(&download, volume, sizeof volume), 1);
    EXPECT_STREQ(volume, "/volume1");

    // Four bytes cannot hold "/volume1", and a shortened path is not returned.
    EXPECT_EQ(TARVServiceNewVolumeDecide(&download, volume, 4), -1);
    EXPECT_EQ(TARVServiceNewVolumeDecide(nullptr, volume, sizeof volume), -1);
}

// "/volume1" alone, on a space whose disks all lie in one expansion unit.
TEST_F(ServiceVolume, ChoiceOfAnExpansionUnitSpaceNeedsRaidCross)
{
    eboxtest::MountScsiHostTree();
    disktest::EunitHost(3, "/dev/sdga,/dev/sdgb");
    WriteFile("/tmp/eunitseq", "eunitseq=sdg\n");
    spacetest::AddArray("md21", 1, {"sdga3", "sdgb3"});
    // The new map names "/volume1" alone. "/volume2" is still mounted but belongs to no space, so
    // it cannot step in as the usable volume.
    spacetest::WriteMap(Map(21, 1));
    // The board answers beside the md fake.
    TARV_PLATFORM platform = *TARVPlatformGet();
    eboxtest::InstallBoard(1);
    // The copied platform keeps its other entries; only the two board calls are replaced before it
    // is installed again.
    platform.boardOpen = eboxtest::FakeBoardOpen;
    platform.boardIoctl = eboxtest::FakeBoardIoctl;
    TARVPlatformSet(&platform);

    TARVVOLINFOLIST *list = TARVMountVolAllEnum(0, VOLUME_KIND_INTERNAL);
    ASSERT_NE(list, nullptr);
    ASSERT_STREQ(list->szMountPath, "/volume1");
    EXPECT_EQ(list->container, SPACE_CONTAINER_EUNIT);
    // The volume is mounted and known to its space, and is refused just because the space lies in
    // an expansion unit.
    EXPECT_EQ(ServiceVolumeSpaceIsUsable(list), 0);
    TARVVolInfoListFree(list);

    const TARV_SERVICE_SETTING mysql = Row(SERV_SHARE_ID_MYSQL);
    char volume[52] = "untouched";
    TLIBCErrSetCode(0);
    // No usable volume is an answer of 0 with its own error code, not -1, so a caller has to tell
    // the two apart.
    EXPECT_EQ(TARVServiceNewVolumeDecide(&mysql, volume, sizeof volume), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_SERVICE_VOLUME);

    // The disks and the map are the same as before; the setting alone makes the volume usable.
    Defaults("supportraidcross=\"yes\"\n");
    EXPECT_EQ(TARVServiceNewVolumeDecide(&mysql, volume, sizeof volume), 1);
    EXPECT_STREQ(volume, "/volume1");
}

TEST_F(ServiceVolume, SpaceOfOtherVolumeKindsIsUsable)
{
    UsbVolume();
    TARVVOLINFOLIST usb{};
    ASSERT_EQ(TARVMountVolInfoGet(kUsb1, &usb), 0);
    // A USB volume has no storage space to check and counts as usable.
    EXPECT_EQ(ServiceVolumeSpaceIsUsable(&usb), 1);
    // An internal volume no space names.
    TARVVOLINFOLIST stray{};
    // Built by hand, as nothing is mounted there: an internal volume missing from the space map is
    // not usable.
    stray.kind = VOLUME_KIND_INTERNAL;
    snprintf(stray.szMountPath, sizeof stray.szMountPath, "/volume9");
    EXPECT_EQ(ServiceVolumeSpaceIsUsable(&stray), 0);
    EXPECT_EQ(ServiceVolumeSpaceIsUsable(nullptr), 0);
}

TEST_F(ServiceVolume, ShareSetPlacesByExactName)
{
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVServiceShareSet(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    for (const char *name : {"Photo", "DOWNLOAD", "spool", ""}) {
        // Names that do not match exactly fail without setting an error code, unlike the null name
        // above. The code is cleared for each name so that this shows.
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVServiceShareSet(name), -1) << name;
        EXPECT_EQ(TLIBCErrGet(), 0) << name;
    }

    // No link: the first usable volume.
    ASSERT_EQ(TARVServiceShareSet("download"), 0);
    EXPECT_EQ(LinkOf("/var/services/download"), "/volume1/@download");
    EXPECT_TRUE(Exists("/volume1/@download"));
    // A link whose folder is gone: where the data is now.
    tarvtest::RemoveAll("/volume1/@download");
    // The link still names "/volume1", whose folder was just removed. The search finds the folder
    // on the second volume, and the link is moved there without a new folder being made on the
    // first.
    MakeDirs("/volume2/@download");
    ASSERT_EQ(TARVServiceShareSet("download"), 0);
    EXPECT_EQ(LinkOf("/var/services/download"), "/volume2/@download");
    EXPECT_FALSE(Exists("/volume1/@download"));
}

TEST_F(ServiceVolume, DataRemovalTakesOnlyTheServicesOwnFolder)
{
    // The link's target has to be a volume followed by the service's own folder, nothing more or
    // less. "/volumeUSB1/../@download" ends in the right name but leads to "/@download", outside
    // the volumes. A missing link or folder is a success with nothing removed.
    const struct {
        const char *what;
        int id;
        const char *target;  // nullptr: no link
        int result, code;
        const char *gone;  // removed, or nullptr
    } cases[] = {
        {"hidden folder", SERV_SHARE_ID_DOWNLOAD, "/volume1/@download", 0, 0, "/volume1/@download"},
        {"database folder", SERV_SHARE_ID_MYSQL, "/volume2/@database/mysql", 0, 0, "/volume2/@database/mysql"},
        {"hidden folder on USB", SERV_SHARE_ID_DOWNLOAD, "/volumeUSB1/usbshare1-1/@download", 0, 0,
         "/volumeUSB1/usbshare1-1/@download"},
        {"no link", SERV_SHARE_ID_DOWNLOAD, nullptr, 0, 0, nullptr},
        {"folder missing", SERV_SHARE_ID_DOWNLOAD, "/volume2/@download", 0, 0, nullptr},
        {"the volume itself", SERV_SHARE_ID_DOWNLOAD, "/volume1", -1, TLIB_ERR_BAD_PARAMETER, nullptr},
        {"the volume by a trailing slash", SERV_SHARE_ID_DOWNLOAD, "/volume1/", -1, TLIB_ERR_BAD_PARAMETER, nullptr},
        {"up from the folder", SERV_SHARE_ID_DOWNLOAD, "/volume1/@download/..", -1, TLIB_ERR_BAD_PARAMETER, nullptr},
        {"up from the volume", SERV_SHARE_ID_DOWNLOAD, "/volumeUSB1/../@download", -1, TLIB_ERR_BAD_PARAMETER,
         nullptr},
        {"another service's folder", SERV_SHARE_ID_DOWNLOAD, "/volume2/@database/mysql", -1, TLIB_ERR_BAD_PARAMETER,
         nullptr},
        {"a database folder for a hidden one", SERV_SHARE_ID_MYSQL, "/volume2/@mysql", -1, TLIB_ERR_BAD_PARAMETER,
         nullptr},
        {"outside the volumes", SERV_SHARE_ID_DOWNLOAD, "/etc", -1, TLIB_ERR_BAD_PARAMETER, nullptr},
    };
    // Mounted before the loop, so that the USB folder is made on the volume and not below its
    // mount point.
    UsbVolume();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilt for each row, since the rows that succeed delete their folder. "/@download" is
        // there to show that the path leading up from the USB volume removes nothing.
        for (const char *d : {"/volume1/@download/incoming", "/volume2/@database/mysql", "/volume2/@mysql",
                              "/volumeUSB1/usbshare1-1/@download", "/@download"})
            MakeDirs(d);
        WriteFile("/volume1/keep", "kept");
        // Kept absent for the row whose link leads to a missing folder.
        tarvtest::RemoveAll("/volume2/@download");
        unlink("/var/services/download");
        unlink("/var/services/mysql");
        // The first read supplies the name for the link. Once the link is set, the row is read
        // again, because the removal works from the target stored in the row.
        TARV_SERVICE_SETTING row = Row(c.id);
        if (c.target != nullptr) {
            Link(row.szShareName, c.target);
            row = Row(c.id);
        }
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVServiceDataRemove(&row), c.result);
        EXPECT_EQ(TLIBCErrGet(), c.code);
        for (const char *d : {"/volume1/@download/incoming", "/volume2/@database/mysql", "/volume2/@mysql",
                              "/volumeUSB1/usbshare1-1/@download", "/@download", "/volume1/keep"}) {
            // True when the path starts with the removed folder: with "/volume1/@download" gone,
            // its "incoming" subfolder must be gone too, while "/volume1/keep" must remain.
            const bool gone = c.gone != nullptr && std::string(d).rfind(c.gone, 0) == 0;
            EXPECT_EQ(Exists(d), !gone) << d;
        }
    }
    EXPECT_EQ(TARVServiceDataRemove(nullptr), -1);
}

TEST_F(ServiceVolume, DataRemovalThatLeavesDataBehindFails)
{
    MakeDirs("/volume1/@download");
    WriteFile("/volume1/@download/film", "frames");
    Link("download", "/volume1/@download");
    const TARV_SERVICE_SETTING row = Row(SERV_SHARE_ID_DOWNLOAD);
    // An immutable file cannot be deleted, so the folder around it stays as well.
    ASSERT_EQ(tarvtest::Run({"/usr/bin/chattr", "+i", "/volume1/@download/film"}).status, 0);
    TLIBCErrSetCode(0);
    const int rc = TARVServiceDataRemove(&row);
    tarvtest::Run({"/usr/bin/chattr", "-i", "/volume1/@download/film"});
    // Leftover data fails the call here, in contrast to a move, where the old copy is merely
    // logged.
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_REMOVE);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to rmdir : /volume1/@download"));
}

TEST_F(ServiceVolume, FolderCreateArguments)
{
    TARV_SERVICE_SETTING row = Row(SERV_SHARE_ID_DOWNLOAD);
    EXPECT_EQ(TARVServiceFolderCreate(&row, ""), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (0 != *szSharePath)=[0]"));
    EXPECT_EQ(TARVServiceFolderCreate(nullptr, "/volume1/@download"), -1);
    row.kind = 3;
    TLIBCErrSetCode(0);
    // An unknown kind is refused before anything is created on the volume.
    EXPECT_EQ(TARVServiceFolderCreate(&row, "/volume1/@download"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_FALSE(Exists("/volume1/@download"));
    // A file in the way of a hidden folder is replaced.
    row.kind = TARV_SERVICE_KIND_HIDDEN;
    WriteFile("/volume1/@download", "in the way");
    EXPECT_EQ(TARVServiceFolderCreate(&row, "/volume1/@download"), 0);
    struct stat st{};
    ASSERT_EQ(stat("/volume1/@download", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The service shares: created through the share writer and deleted with their data
// through share delete, with file sharing reloaded after each.
class ServiceShare : public ServiceVolume {
protected:
    void SetUp() override
    {
        // The base fixture writes its own configuration, so this one has to be written after it.
        // The recorder for killall keeps a reload from signalling real processes and makes it
        // countable.
        ServiceVolume::SetUp();
        Shares(kConf);
        killall_ = std::make_unique<tarvtest::StandIn>(tarvtest::InstallStandIn("/usr/bin/killall"));
    }
    static void Shares(const std::string &conf)
    {
        shares::Write(conf, std::string(disktest::kDefaults) + "supportphoto=\"yes\"\nsupportcamwatch=\"yes\"\n");
        // File sharing's reload hangs the FTP server up through killall while it runs.
        WriteFile("/etc/tarvinfo.conf", "runftpd=\"yes\"\n");
    }
    int Reloads() const
    {
        int n = 0;
        // Counts one exact command line, so other uses of killall do not add to the number.
        for (const std::string &line : killall_->CommandLines())
            n += line == "-HUP ftpd" ? 1 : 0;
        return n;
    }
    static std::string Section(const std::string &text, const std::string &name)
    {
        const size_t start = text.find("[" + name + "]");
        if (start == std::string::npos)
            return "<none>";
        const size_t end = text.find("\n[", start + 1);
        return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    std::unique_ptr<tarvtest::StandIn> killall_;
};

TEST_F(ServiceShare, FolderCreateMakesTheServiceShare)
{
    const struct {
        int id;
        const char *name;
        const char *ro, *rw;
        int fType;
    } cases[] = {
        {SERV_SHARE_ID_CAMWATCH, "camwatch", "admin", "", TARV_SHARE_FTYPE_RO},
        {SERV_SHARE_ID_PHOTO, "photo", "", "admin", TARV_SHARE_FTYPE_RW},
    };
    // Follows the recorder's total across both rows; each successful create adds one.
    int reloads = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TARV_SERVICE_SETTING row = Row(c.id);
        const std::string path = std::string("/volume1/") + c.name;
        ASSERT_EQ(TARVServiceFolderCreate(&row, path.c_str()), 0);
        EXPECT_EQ(Reloads(), ++reloads);
        TARVSHARE *share = nullptr;
        ASSERT_EQ(TARVShareGet(c.name, &share), 0);
        // Frees the share at the end of the row.
        shares::ShareOwner owner(share);
        EXPECT_STREQ(share->szPath, path.c_str());
        EXPECT_STREQ(share->szComment, "System default shared folder");
        EXPECT_STREQ(share->szROList, c.ro);
        EXPECT_STREQ(share->szRWList, c.rw);
        EXPECT_STREQ(share->szDenyList, "");
        EXPECT_EQ(share->fType, c.fType);
        EXPECT_EQ(share->blBrowseable, 1);
        EXPECT_NE(share->status & TARV_SHARE_STATUS_SERVICE, 0u);
        EXPECT_TRUE(Exists(path));

        // Made before: done.
        EXPECT_EQ(TARVServiceFolderCreate(&row, path.c_str()), 0);
        // The second create finds the share in place and still reloads file sharing, so the count
        // goes up again.
        EXPECT_EQ(Reloads(), ++reloads);
    }
    // testparm parses the written file as Samba itself would, and -s keeps it from waiting for a
    // key.
    const tarvtest::RunResult r = tarvtest::Run({"/usr/bin/testparm", "-s", shares::kSmbConf});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string camwatch = Section(r.out, "camwatch"), photo = Section(r.out, "photo");
    EXPECT_NE(camwatch.find("read list = nobody admin nobody"), std::string::npos) << camwatch;
    EXPECT_NE(camwatch.find("write list = nobody nobody"), std::string::npos) << camwatch;
    EXPECT_NE(camwatch.find("guest ok = Yes"), std::string::npos) << camwatch;
    // testparm leaves out settings at their default, and "read only" defaults to yes. The missing
    // line therefore means a read-only share, while photo has to show "read only = No".
    EXPECT_EQ(camwatch.find("read only = No"), std::string::npos) << camwatch;
    EXPECT_NE(photo.find("write list = nobody admin nobody"), std::string::npos) << photo;
    EXPECT_NE(photo.find("read only = No"), std::string::npos) << photo;
}

TEST_F(ServiceShare, ShareSetCreatesTheShareOnTheChosenVolume)
{
    EXPECT_EQ(TARVServiceShareSet("Photo"), -1);
    TARVSHARE *share = nullptr;
    EXPECT_NE(TARVShareGet("Photo", &share), 0);
    // Freed and cleared before the pointer is used for the next lookup.
    TARVShareFree(share);
    share = nullptr;

    ASSERT_EQ(TARVServiceShareSet("photo"), 0);
    ASSERT_EQ(TARVShareGet("photo", &share), 0);
    shares::ShareOwner owner(share);
    EXPECT_STREQ(share->szPath, "/volume1/photo");
    EXPECT_EQ(LinkOf("/var/services/photo"), "/volume1/photo");
    // One reload in total, so the refused "Photo" caused none.
    EXPECT_EQ(Reloads(), 1);
}

TEST_F(ServiceShare, DataRemovalDeletesTheShareWithItsData)
{
    // The share is written straight into the configuration, so no reload has happened before the
    // removal.
    Shares("[global]\n\tworkgroup=WG\n[photo]\n\tpath=/volume1/photo\n");
    WriteFile("/volume1/photo/holiday.jpg", "pixels");
    Link("photo", "/volume1/photo");
    const TARV_SERVICE_SETTING row = Row(SERV_SHARE_ID_PHOTO);

    ASSERT_EQ(TARVServiceDataRemove(&row), 0);
    EXPECT_EQ(Reloads(), 1);
    TARVSHARE *share = nullptr;
    EXPECT_NE(TARVShareGet("photo", &share), 0);
    TARVShareFree(share);
    EXPECT_FALSE(Exists("/volume1/photo/holiday.jpg"));
    // Deleting the share also took the service's link away, which the test did not do itself.
    EXPECT_EQ(LinkOf("/var/services/photo"), "<none>");

    // Nothing left to delete.
    TLIBCErrSetCode(0);
    // The row is an old snapshot that still names the deleted share. A missing share is an error,
    // whereas a missing hidden folder counts as already removed.
    EXPECT_EQ(TARVServiceDataRemove(&row), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_NOT_FOUND);
    EXPECT_EQ(Reloads(), 1);
}

// The internal volumes as listed, then the USB volumes given, in that order.
class ServiceDataSearch : public ServiceVolume {
protected:
    void TearDown() override
    {
        // The list belongs to the fixture and is freed before the volumes are unmounted.
        TARVVolInfoListFree(list_);
        ServiceVolume::TearDown();
    }
    // Replaces the list of the previous call, so a pointer from an earlier call must not be used
    // again. Callers get a const pointer and do not free it.
    const TARVVOLINFOLIST *List(const std::vector<std::string> &usbVolumes)
    {
        TARVVolInfoListFree(list_);
        list_ = TARVMountVolAllEnum(0, VOLUME_KIND_INTERNAL);
        // Points at the link to fill next, so a USB record can be added the same way whether or
        // not there are internal volumes before it.
        TARVVOLINFOLIST **tail = &list_;
        while (*tail != nullptr)
            tail = &(*tail)->next;
        for (const std::string &path : usbVolumes) {
            // Zeroed memory gives the record a null next pointer, which ends the list. The
            // library's free call releases it together with the records it made itself.
            auto *rec = static_cast<TARVVOLINFOLIST *>(calloc(1, sizeof(TARVVOLINFOLIST)));
            EXPECT_EQ(TARVMountVolInfoGet(path.c_str(), rec), 0) << path;
            *tail = rec;
            tail = &rec->next;
        }
        return list_;
    }
    TARVVOLINFOLIST *list_ = nullptr;
};

TEST_F(ServiceDataSearch, FirstQualifyingVolumeHoldingTheFolder)
{
    UsbVolume();
    mounts_.push_back(fstest::Tmpfs("/volumeUSB2/usbshare2-1"));
    for (const char *d : {"/volume2/@download", "/volumeUSB1/usbshare1-1/@download",
                          "/volumeUSB2/usbshare2-1/@download", "/volume1/@database"})
        MakeDirs(d);
    // A file with the folder's name must not count as data, which is why the search for mysql
    // below finds nothing.
    WriteFile("/volume1/@database/mysql", "a file, not the folder");
    char volume[52];

    const TARV_SERVICE_SETTING download = Row(SERV_SHARE_ID_DOWNLOAD);
    // "/volume1" comes first in the list but has no such folder, so the second volume wins over
    // the USB volumes behind it.
    EXPECT_EQ(TARVServiceDataSearch(List({kUsb1}), &download, volume, sizeof volume), 1);
    EXPECT_STREQ(volume, "/volume2");
    // Over every volume the system knows (no USB disk is known here).
    EXPECT_EQ(TARVServiceDataSearch(nullptr, &download, volume, sizeof volume), 1);
    EXPECT_STREQ(volume, "/volume2");

    const TARV_SERVICE_SETTING mysql = Row(SERV_SHARE_ID_MYSQL);
    EXPECT_EQ(TARVServiceDataSearch(List({kUsb1}), &mysql, volume, sizeof volume), 0);
    TARV_SERVICE_SETTING odd = download;
    odd.kind = 7;
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVServiceDataSearch(List({}), &odd, volume, sizeof volume), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVServiceDataSearch(List({}), nullptr, volume, sizeof volume), -1);
    // An empty folder name would match the volume itself, and it is refused.
    EXPECT_EQ(ServiceDataSearchAllVolumes(List({}), "", volume, sizeof volume, 1, 0), -1);
}

TEST_F(ServiceDataSearch, UsbVolumeModelsTakeOnlyExt4UsbVolumes)
{
    UsbVolume();
    mounts_.push_back(fstest::Tmpfs("/volumeUSB2/usbshare2-1"));
    for (const char *d : {"/volume1/@download", "/volumeUSB2/usbshare2-1/@download", "/volumeUSB1/usbshare1-1/@download"})
        MakeDirs(d);
    // Set before the row is read, because the row takes its volume kinds from this setting.
    Defaults("support_usb_volume=\"yes\"\n");
    const TARV_SERVICE_SETTING download = Row(SERV_SHARE_ID_DOWNLOAD);
    ASSERT_EQ(download.volumeKinds, VOLUME_KIND_USB);
    char volume[52];

    // "/volume1" holds the folder but is internal, and the first USB volume is tmpfs and not ext4.
    // Both are passed over for the third candidate.
    EXPECT_EQ(TARVServiceDataSearch(List({"/volumeUSB2/usbshare2-1", kUsb1}), &download, volume, sizeof volume), 1);
    EXPECT_STREQ(volume, kUsb1);
    EXPECT_EQ(TARVServiceDataSearch(List({"/volumeUSB2/usbshare2-1"}), &download, volume, sizeof volume), 0);

    // The new-volume choice follows the same rules over the same list.
    tarvtest::RemoveAll("/volumeUSB1/usbshare1-1/@download");
    // The data has just been removed, so this is a choice for a new folder; tmpfs and internal
    // volumes are ruled out as before.
    EXPECT_EQ(ServiceNewVolumeDecideFromList(List({"/volumeUSB2/usbshare2-1", kUsb1}), &download, volume,
                                             sizeof volume),
              1);
    EXPECT_STREQ(volume, kUsb1);
}

}  // namespace
