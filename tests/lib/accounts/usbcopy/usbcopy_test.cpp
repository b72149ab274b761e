// The copy button's destination shares, over a real share cache, real tmpfs mounts for
// the fits test and a stand-in system-control daemon that counts the signals it gets.
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "../share/share_fixture.h"
#include "lock_holder.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/usbcopy.h"
#include "tarv_test.h"

namespace {

constexpr char kInfo[] = "/etc/tarvinfo.conf";
// tmpfs hands out space in whole pages, so sizes given in pages let a test set free space exactly
// one page above or level with the used space.
constexpr long kPage = 4096;

const char *kSmbWithPublic =
    "[public]\n\tpath=/volume1/public\n"
    "[docs]\n\tpath=/volume1/docs\n";
const char *kSmbWithoutPublic = "[docs]\n\tpath=/volume1/docs\n";

// Gives the raw value with its quotes, so a key stored as "" can be told from a key that is not
// there.
std::string Key(const char *key)
{
    const std::string text = tarvtest::ReadFile(kInfo);
    const std::string start = std::string(key) + "=";
    const size_t at = text.find(start);
    if (at == std::string::npos)
        return "<absent>";
    return text.substr(at + start.size(), text.find('\n', at) - at - start.size());
}

// The factory defaults of a model with a copy button, the shares, and the daemon.
class UsbCopyPidNs : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::MakeDirs("/tmp/lock");
        shares::Write(kSmbWithPublic, "usbcopy=\"yes\"\n");
        tarvtest::WriteFile(kInfo, "other=\"1\"\n");
        tarvtest::WriteFile(TARV_USBCOPY_GVRD_PID_FILE, std::to_string(gvrd_.pid()) + "\n");
        usbcam_ = tarvtest::InstallStandIn("/usr/tarv/bin/tarvusbcam");
    }
    // MNT_DETACH takes a mount out of the tree even if something still uses it, so a failed test
    // does not leave it in the way.
    void TearDown() override
    {
        for (const std::string &m : mounts_)
            umount2(m.c_str(), MNT_DETACH);
    }
    // A directory is recorded only after its mount succeeded, so TearDown unmounts nothing else. A
    // failed ASSERT leaves this method only, not the calling test.
    void Mount(const std::string &dir, long pages)
    {
        tarvtest::MakeDirs(dir);
        ASSERT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + std::to_string(pages * kPage)).c_str()), 0)
            << dir;
        mounts_.push_back(dir);
    }
    // SIGUSR1 says that the copy fits, SIGUSR2 that it does not. The tests expect each count to
    // cover just the signals since the previous count, so a test must read one after each action
    // it checks.
    int Fits() { return gvrd_.Signals(SIGUSR1, 500); }
    int DoesNotFit() { return gvrd_.Signals(SIGUSR2, 500); }

    tarvtest::NamedProcess gvrd_{"gvrd", {SIGUSR1, SIGUSR2}};
    tarvtest::StandIn usbcam_{""};
    std::vector<std::string> mounts_;
};

TEST_F(UsbCopyPidNs, NoDestinationTurnsTheLightToNotFitting)
{
    // A null share means no destination: the key is kept with an empty value rather than removed,
    // which USBCopyGetDestFolder treats differently from an absent key.
    ASSERT_EQ(USBCopySetDestFolder(TARV_USBCOPY_TYPE_USB, nullptr), 0);
    EXPECT_EQ(Key("usbcopyfolder"), "\"\"");
    EXPECT_EQ(DoesNotFit(), 1);
    EXPECT_EQ(Fits(), 0);

    ASSERT_EQ(USBCopySetDestFolder(TARV_USBCOPY_TYPE_SD, nullptr), 0);
    EXPECT_EQ(Key("sdcopyfolder"), "\"\"");
    EXPECT_EQ(DoesNotFit(), 1);

    // A model without a copy button has no light to tell.
    shares::WriteDefaults("usbcopy=\"no\"\nsdcopy=\"no\"\n");
    ASSERT_EQ(USBCopySetDestFolder(TARV_USBCOPY_TYPE_USB, nullptr), 0);
    EXPECT_EQ(DoesNotFit(), 0);

    // Only the two types have keys: nothing is written for another.
    const std::string before = tarvtest::ReadFile(kInfo);
    for (int type : {0, 3, -1}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(USBCopySetDestFolder(type, nullptr), -1) << type;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER) << type;
    }
    EXPECT_EQ(tarvtest::ReadFile(kInfo), before);
}

TEST_F(UsbCopyPidNs, LightTellsWhetherThePendingCopyFits)
{
    Mount("/mnt/usbdev", 64);
    // Sixteen full pages, 65536 bytes, are the used space that the destination sizes in the table
    // are measured against.
    tarvtest::WriteFile("/mnt/usbdev/data", std::string(16 * kPage, 'd'));
    const std::string applying = "usbcopydev=\"sdq1\"\nusbcopypath=\"/mnt/usbdev\"\n";
    struct Case {
        const char *what;
        long destPages;
        std::string file;  // of "/tmp/usbdiskapplying"
        // The copy fits only if the used space is strictly below the free space: 16 pages go into
        // 17 but not into 16. Without a device name the usbcam tool is called instead of a signal;
        // without a usable mount path neither happens.
        int fits, notFits, usbcamCalls;
    } cases[] = {
        {"used one page below free", 17, applying, 1, 0, 0},
        {"used equal to free", 16, applying, 0, 1, 0},
        {"no device named", 17, "usbcopypath=\"/mnt/usbdev\"\n", 0, 0, 1},
        {"no mount path", 17, "usbcopydev=\"sdq1\"\n", 0, 0, 0},
        {"mount path that is gone", 17, "usbcopydev=\"sdq1\"\nusbcopypath=\"/mnt/none\"\n", 0, 0, 0},
    };
    int dest = 0;
    for (const Case &c : cases) {
        // A directory of its own for each case keeps the mounts from stacking on one another.
        const std::string share = "/volume1/dest" + std::to_string(dest++);
        Mount(share, c.destPages);
        tarvtest::WriteFile(TARV_USBCOPY_APPLYING_FILE, c.file);
        const size_t callsBefore = usbcam_.Calls().size();
        TARVSHARE rec = shares::Template("dest", share.c_str());
        ASSERT_EQ(USBCopySetDestFolder(TARV_USBCOPY_TYPE_USB, &rec), 0) << c.what;
        EXPECT_EQ(Key("usbcopyfolder"), "\"dest\"") << c.what;
        EXPECT_EQ(Fits(), c.fits) << c.what;
        EXPECT_EQ(DoesNotFit(), c.notFits) << c.what;
        EXPECT_EQ(usbcam_.Calls().size() - callsBefore, static_cast<size_t>(c.usbcamCalls)) << c.what;
    }
    EXPECT_EQ(usbcam_.CommandLines().back(), "--detect");
}

// Both files hold content that would name a pending copy, so only the link or the owner can be the
// reason for ignoring them. Each time the code goes on as if no device were named and calls the
// usbcam tool, hence one call and then two.
TEST_F(UsbCopyPidNs, PendingCopyFileCountsOnlyAsRootsRegularFile)
{
    Mount("/mnt/usbdev", 64);
    Mount("/volume1/dest", 64);
    tarvtest::WriteFile("/tmp/planted", "usbcopydev=\"sdq1\"\nusbcopypath=\"/mnt/usbdev\"\n");
    ASSERT_EQ(symlink("/tmp/planted", TARV_USBCOPY_APPLYING_FILE), 0);
    TARVSHARE rec = shares::Template("dest", "/volume1/dest");
    ASSERT_EQ(USBCopySetDestFolder(TARV_USBCOPY_TYPE_USB, &rec), 0);
    EXPECT_EQ(Fits(), 0) << "a planted link names no pending copy";
    EXPECT_EQ(usbcam_.Calls().size(), 1u);

    // The link has to go first, or the write would follow it to the planted file.
    tarvtest::RemoveAll(TARV_USBCOPY_APPLYING_FILE);
    tarvtest::WriteFile(TARV_USBCOPY_APPLYING_FILE, "usbcopydev=\"sdq1\"\nusbcopypath=\"/mnt/usbdev\"\n", 0644, 1000);
    ASSERT_EQ(USBCopySetDestFolder(TARV_USBCOPY_TYPE_USB, &rec), 0);
    EXPECT_EQ(Fits(), 0) << "nor a file of another user";
    EXPECT_EQ(usbcam_.Calls().size(), 2u);
}

// An absent key and a deleted share both fall back to public, or to no destination if public does
// not exist either. An empty value is a choice and stays empty.
TEST_F(UsbCopyPidNs, GetRepairsADestinationWhoseShareIsGone)
{
    struct Case {
        const char *what;
        const char *smb;
        const char *info;
        const char *got;
        const char *stored;
    } cases[] = {
        {"deleted share, public exists", kSmbWithPublic, "usbcopyfolder=\"gone\"\n", "public", "\"public\""},
        {"deleted share, no public", kSmbWithoutPublic, "usbcopyfolder=\"gone\"\n", "", "\"\""},
        {"absent key", kSmbWithPublic, "other=\"1\"\n", "public", "\"public\""},
        {"share that exists", kSmbWithPublic, "usbcopyfolder=\"docs\"\n", "docs", "\"docs\""},
        {"no destination chosen", kSmbWithPublic, "usbcopyfolder=\"\"\n", "", "\"\""},
    };
    for (const Case &c : cases) {
        shares::Write(c.smb, "usbcopy=\"yes\"\n");
        tarvtest::RemoveAll(TARV_SHARE_DB_PATH);  // rebuilt from the new smb.conf
        tarvtest::WriteFile(kInfo, c.info);
        // Starts non-empty so that an empty answer proves the call wrote to the buffer.
        char buf[64] = "x";
        EXPECT_EQ(USBCopyGetDestFolder(TARV_USBCOPY_TYPE_USB, buf, sizeof buf), 0) << c.what;
        EXPECT_STREQ(buf, c.got) << c.what;
        EXPECT_EQ(Key("usbcopyfolder"), c.stored) << c.what;
    }
}

// While the lock is held, the code cannot know whether docs exists. It has to fail and leave the
// key alone; taking the failed lookup for a deleted share would replace the user's choice with
// public.
TEST_F(UsbCopyPidNs, GetKeepsTheDestinationWhenTheShareDatabaseIsBusy)
{
    tarvtest::WriteFile(kInfo, "usbcopyfolder=\"docs\"\n");
    tarvtest::LockHolder smb("/tmp/lock/lock_smb", LOCK_EX);
    ASSERT_TRUE(smb.held());
    char buf[64] = "";
    EXPECT_EQ(USBCopyGetDestFolder(TARV_USBCOPY_TYPE_USB, buf, sizeof buf), -1);
    EXPECT_EQ(Key("usbcopyfolder"), "\"docs\"");
}

// The result is 1 if the deleted share was the destination and 0 if not. Deleting a moves the
// destination to public, but deleting public clears it, although smb.conf still lists public here:
// the share being deleted cannot be its own replacement.
TEST_F(UsbCopyPidNs, ResetFollowsTheDeletionOfTheDestination)
{
    struct Case {
        const char *dest, *deleted;
        int result;
        const char *stored;
    } cases[] = {
        {"public", "public", 1, "\"\""},
        {"a", "a", 1, "\"public\""},
        {"a", "b", 0, "\"a\""},
    };
    for (const Case &c : cases) {
        tarvtest::WriteFile(kInfo, std::string("usbcopyfolder=\"") + c.dest + "\"\n");
        EXPECT_EQ(USBCopyResetShareFolder(TARV_USBCOPY_TYPE_USB, c.dest, c.deleted), c.result) << c.dest << c.deleted;
        EXPECT_EQ(Key("usbcopyfolder"), c.stored) << c.dest << c.deleted;
    }
    EXPECT_EQ(USBCopyResetShareFolder(TARV_USBCOPY_TYPE_USB, nullptr, "a"), -1);
    EXPECT_EQ(USBCopyResetShareFolder(0, "a", "a"), -1);
}

TEST_F(UsbCopyPidNs, LedNotifySendsOnlyTheTwoLightSignals)
{
    EXPECT_EQ(USBCopyLedNotify(SIGUSR1), 0);
    EXPECT_EQ(Fits(), 1);
    EXPECT_EQ(USBCopyLedNotify(40), -1);
    EXPECT_EQ(USBCopyLedNotify(SIGTERM), -1);
    // A pid of 0 must be refused, because kill with pid 0 signals the whole process group of the
    // caller.
    tarvtest::WriteFile(TARV_USBCOPY_GVRD_PID_FILE, "0\n");
    EXPECT_EQ(USBCopyLedNotify(SIGUSR2), -1);
    EXPECT_EQ(DoesNotFit(), 0);

    char buf[8];
    EXPECT_EQ(CheckUsbDefaultFolderExist(TARV_USBCOPY_TYPE_USB, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "public");
    // "public" takes 7 bytes with its NUL, so a stated size of 6 is one short.
    EXPECT_EQ(CheckUsbDefaultFolderExist(TARV_USBCOPY_TYPE_USB, buf, 6), -1) << "no room for the NUL";
    EXPECT_EQ(USBCopyDestFolderKeyGet(3, buf, sizeof buf), -1);
}

}  // namespace
