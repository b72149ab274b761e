/*
 * Checks how disk names are sorted into port classes and how disks are listed by class, against a
 * fake /sys tree and a defaults file holding one bit mask per kind of port. Each test starts from
 * the same fixture, with one expansion unit on host3 that lists sdga and sdgb, and then adds
 * hosts, block devices or new masks as it needs. Classing comes first, then the container numbers,
 * then the two listings: disks named by expansion hosts, and block devices of one class. The masks
 * stay loaded in the process after a good read, so the order of calls matters where a test
 * rewrites the defaults.
 */
#include <gtest/gtest.h>

#include <syslog.h>

#include <string>
#include <vector>

#include "disk_fixture.h"
#include "tarv/error.h"

using namespace disktest;
using Strings = std::vector<std::string>;

namespace {

class DiskPort : public ::testing::Test {
protected:
    // The host tree is mounted before host3 is added, because the unit's entry lives inside that
    // tree. The log is cleared last, so tests that count or search messages see nothing left over
    // from the setup.
    void SetUp() override
    {
        WriteDefaults();
        eboxtest::MountScsiHostTree();
        EunitHost(3, "/dev/sdga,/dev/sdgb");
        tarvtest::SyslogClear();
    }
};

TEST_F(DiskPort, ClassesEveryKindOfName)
{
    // The failing rows probe the edges of the name parser: '{' is the character right after 'z' in
    // ASCII, so "sd{" tests the upper end of the letter range, and "sd1" has a partition number
    // but no disk letter.
    const struct {
        const char *path;
        DISK_PORT_TYPE want;
    } cases[] = {
        {"sdb", DISK_PORT_INTERNAL},
        {"sdb3", DISK_PORT_INTERNAL},
        {"/dev/sdb3", DISK_PORT_INTERNAL},
        {"/dev/sda", DISK_PORT_INTERNAL},
        {"sdf", DISK_PORT_ESATA},           // in the eSATA and the internal mask
        {"/dev/sdg", DISK_PORT_EUNIT},      // the port of a unit that lists sdga
        {"sdga", DISK_PORT_EUNIT},
        {"/dev/sdgb2", DISK_PORT_EUNIT},
        {"sdgc", DISK_PORT_ESATA},          // on the eSATA port, listed by no host
        {"sdh1", DISK_PORT_CACHE},
        {"/dev/sdi", DISK_PORT_USB},
        {"sdm5", DISK_PORT_USB},
        {"/dev/tarvboot1", DISK_PORT_BOOT},
        {"tarvboot", DISK_PORT_BOOT},
        {"isda", DISK_PORT_ISCSI},
        {"/dev/isdb1", DISK_PORT_ISCSI},
        {"sdq", DISK_PORT_OTHER},
        {"/dev/sdz9", DISK_PORT_OTHER},
        {"md0", DISK_PORT_ERROR},
        {"/dev/md2", DISK_PORT_ERROR},
        {"sd", DISK_PORT_ERROR},
        {"sd1", DISK_PORT_ERROR},
        {"sdA", DISK_PORT_ERROR},
        {"sd{", DISK_PORT_ERROR},
        {"", DISK_PORT_ERROR},
        {"/dev/", DISK_PORT_ERROR},
        {"/dev/sdaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", DISK_PORT_ERROR},  // longer than a disk name
    };
    for (const auto &c : cases)
        EXPECT_EQ(TARVExternalDiskPortCheck(c.path), c.want) << c.path;
    EXPECT_EQ(TARVExternalDiskPortCheck(nullptr), DISK_PORT_ERROR);
    EXPECT_TRUE(tarvtest::SyslogContains("device path should not be NULL"));

    // The text alone is not enough here: the message must also have been logged at debug priority,
    // so whole log lines are searched rather than just their messages.
    bool debugLine = false;
    for (const auto &l : tarvtest::SyslogLines())
        if (l.priority == LOG_DEBUG &&
            l.message.find("expected sdx or /dev/sdx, not md, not match any port type") != std::string::npos)
            debugLine = true;
    EXPECT_TRUE(debugLine);
}

TEST_F(DiskPort, MasksAreReadAgainWhileTheUsbKeyIsMissing)
{
    // Bit n stands for the nth letter counted from a = 0. 0x3f therefore covers sda to sdf and
    // 0x60 covers sdf and sdg. The test needs a process in which no earlier call has loaded the
    // masks, or the errors below would not appear.
    WriteDefaults("internalportcfg=\"0x3f\"\nesataportcfg=\"0x60\"\n");
    EXPECT_EQ(TARVExternalDiskPortCheck("sdb"), DISK_PORT_ERROR);
    EXPECT_EQ(TARVExternalDiskPortCheck("isda"), DISK_PORT_ERROR);
    EXPECT_EQ(TARVExternalDiskPortCheck("tarvboot1"), DISK_PORT_BOOT);  // needs no mask
    int errors = 0;
    for (const std::string &m : tarvtest::SyslogMessages())
        if (m.find("Get usbportcfg key from /etc.defaults/tarvinfo.conf Error") != std::string::npos)
            ++errors;
    // One error each for sdb and isda: a failed load is not remembered, so the second call tries
    // again. The boot disk adds none.
    EXPECT_EQ(errors, 2);

    // Once the key is there, the next call loads all four masks; then they stay.
    WriteDefaults("usbportcfg=\"1f00\"\ninternalportcfg=\"0x3f\"\n");
    EXPECT_EQ(TARVExternalDiskPortCheck("sdb"), DISK_PORT_INTERNAL);
    EXPECT_EQ(TARVExternalDiskPortCheck("sdi"), DISK_PORT_USB);  // no "0x" prefix needed
    // sdg is bit 6 (0x40), which lies outside both 0x3f and 0x1f00. host3 still lists sdga, but
    // without an eSATA bit that does not make sdg a unit port.
    EXPECT_EQ(TARVExternalDiskPortCheck("sdg"), DISK_PORT_OTHER);  // no eSATA key: no eSATA port
    // These masks would make sda the USB disk and leave sdb without a class, so an unchanged
    // answer for sdb proves the file was not read again.
    WriteDefaults("usbportcfg=\"0x1\"\n");
    EXPECT_EQ(TARVExternalDiskPortCheck("sdb"), DISK_PORT_INTERNAL);
}

TEST_F(DiskPort, ContainerBitOfEachClass)
{
    const struct {
        DISK_PORT_TYPE type;
        int ret, container;
    } cases[] = {
        {DISK_PORT_INTERNAL, 0, 1}, {DISK_PORT_ESATA, 0, 8}, {DISK_PORT_EUNIT, 0, 2}, {DISK_PORT_USB, 0, 4},
        {DISK_PORT_CACHE, 0, 32},   {DISK_PORT_ERROR, -1, 99}, {DISK_PORT_BOOT, -1, 99}, {DISK_PORT_ISCSI, -1, 99},
        {DISK_PORT_OTHER, -1, 99},  {42, -1, 99},
    };
    for (const auto &c : cases) {
        // Set afresh in each round, so that a refused type shows its output left untouched instead
        // of a value from the round before.
        int container = 99;
        EXPECT_EQ(DiskPortContainerGet(c.type, &container), c.ret) << c.type;
        EXPECT_EQ(container, c.container) << c.type;
    }
}

TEST_F(DiskPort, ExpansionHostsListTheirDisks)
{
    eboxtest::AddPlainHost(1);
    EunitHost(10, "/dev/sdha,/dev/sdhb,");
    EunitHost(4, "/dev/sdia,sdib,/dev/sdic");     // the list ends at the first bad item
    EunitHost(5, "/dev/sdja1,/dev/sdjb");           // a partition is no item either
    EunitHost(6, "/dev/sdkaaaaaaaaaaaaaaa,/dev/sdkb");  // 16 letters
    // The list in this file is well formed, so the absence of sdxa from the result shows that a
    // directory counts only if its name begins with "host".
    tarvtest::MakeDirs("/sys/class/scsi_host/notahost3");
    tarvtest::WriteFile("/sys/class/scsi_host/notahost3/tarv_pm_info", "tarv_device_list=/dev/sdxa\n");

    char buf[1024];
    ASSERT_EQ(TARVExternalDiskPortEnumEunit(0, buf, sizeof(buf)), 0);
    // host10 sorts before host3.
    EXPECT_STREQ(buf, "sdha sdhb sdga sdgb sdia ");
}

TEST_F(DiskPort, ExpansionListNeedsRoomForEveryWholeName)
{
    char buf[32];
    ASSERT_EQ(TARVExternalDiskPortEnumEunit(0, buf, 11), 0);  // "sdga sdgb " and the NUL
    EXPECT_STREQ(buf, "sdga sdgb ");
    TLIBCErrSet(0, nullptr, 0);
    // Filling the buffer with 'x' shows that the terminator checked below was written by the call
    // itself.
    memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(TARVExternalDiskPortEnumEunit(0, buf, 10), -1);
    EXPECT_EQ(TLIBCErrGet(), DISK_ERR_BAD_FORM);
    EXPECT_STREQ(buf, "sdga ");  // never a cut name that "sdg" or "sdgb" would match
    // "sdga " takes five characters plus the NUL, so five bytes hold no name and the result is an
    // empty string.
    EXPECT_EQ(TARVExternalDiskPortEnumEunit(0, buf, 5), -1);
    EXPECT_STREQ(buf, "");

    EXPECT_EQ(TARVExternalDiskPortEnumEunit(0, nullptr, 10), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(DiskPort, ExpansionListWithTheCheckKeepsDisksThatOpen)
{
    // Only sdgb gets a device that can be opened. sdga stays in the host's list but is dropped
    // when the first argument asks for the check.
    tarvtest::LoopDevice sdgb(1 << 20, "/dev/sdgb");
    char buf[64];
    ASSERT_EQ(TARVExternalDiskPortEnumEunit(1, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "sdgb ");
    ASSERT_EQ(TARVExternalDiskPortEnumEunit(0, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "sdga sdgb ");

    // No name at all: -1 without an error code of its own.
    tarvtest::RemoveAll("/sys/class/scsi_host/host3");
    TLIBCErrSet(0x1234, "x", 1);
    EXPECT_EQ(TARVExternalDiskPortEnumEunit(0, buf, sizeof(buf)), -1);
    EXPECT_EQ(TLIBCErrGet(), 0x1234);
    EXPECT_STREQ(buf, "");
    // Without its unit the port disk is a plain eSATA disk again.
    EXPECT_EQ(TARVExternalDiskPortCheck("sdga"), DISK_PORT_ESATA);
}

TEST_F(DiskPort, EnumeratesTheBlockDevicesOfOneClass)
{
    // Given out of order, so that the sorted results below come from the call. sdq, md0 and loop0
    // belong to none of the classes asked for.
    SysBlock({"sdq", "sdb", "sda", "sdf", "sdg", "sdga", "sdgb", "sdh", "sdi", "isda", "md0", "loop0"});
    const struct {
        DISK_PORT_TYPE type;
        Strings want;
    } cases[] = {
        {DISK_PORT_INTERNAL, {"sda", "sdb"}},
        {DISK_PORT_ESATA, {"sdf"}},
        {DISK_PORT_EUNIT, {"sdg", "sdga", "sdgb"}},
        {DISK_PORT_USB, {"sdi"}},
        {DISK_PORT_CACHE, {"sdh"}},
        {DISK_PORT_ISCSI, {"isda"}},
        {DISK_PORT_BOOT, {}},
    };
    for (const auto &c : cases) {
        TLIBSZLIST *list = TLIBCSzListAlloc(512);
        ASSERT_EQ(TARVExternalDiskPortEnum(c.type, &list), 0) << c.type;
        EXPECT_EQ(Items(list), c.want) << c.type;
        TLIBCSzListFree(list);

        char buf[64];
        // With no match the call succeeds without writing to the buffer, not even a NUL, so a
        // caller must set it up beforehand.
        strcpy(buf, "untouched");
        ASSERT_EQ(TARVExternalDiskPortEnumSimple(c.type, buf, sizeof(buf)), 0);
        std::string joined;
        for (const std::string &n : c.want)
            joined += n + " ";
        EXPECT_EQ(std::string(buf), c.want.empty() ? "untouched" : joined) << c.type;
    }

    // A pattern that matches nothing leaves the caller's list as it was, unsorted.
    TLIBSZLIST *list = TLIBCSzListAlloc(512);
    // Pushed in reverse order so that an unwanted sort would show.
    TLIBCSzListPush(&list, "zz");
    TLIBCSzListPush(&list, "aa");
    const int sortType = list->sortType;
    ASSERT_EQ(TARVExternalDiskPortEnum(DISK_PORT_BOOT, &list), 0);
    EXPECT_EQ(Items(list), (Strings{"zz", "aa"}));
    EXPECT_EQ(list->sortType, sortType);

    // Names are added to what the list holds, and the whole list ends up sorted.
    tarvtest::MakeDirs("/sys/block/tarvboot");
    ASSERT_EQ(TARVExternalDiskPortEnum(DISK_PORT_BOOT, &list), 0);
    EXPECT_EQ(Items(list), (Strings{"aa", "tarvboot", "zz"}));
    EXPECT_EQ(list->sortType, TLIB_LIST_SORT_BYTE);

    // Classes without a pattern, and bad arguments.
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVExternalDiskPortEnum(DISK_PORT_OTHER, &list), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("disk port type doesn't exist"));
    EXPECT_EQ(TARVExternalDiskPortEnum(DISK_PORT_ERROR, &list), -1);
    TLIBSZLIST *none = nullptr;
    EXPECT_EQ(TARVExternalDiskPortEnum(DISK_PORT_INTERNAL, &none), -1);
    EXPECT_EQ(TARVExternalDiskPortEnum(DISK_PORT_INTERNAL, nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("device name list can not be NULL"));
    char buf[8];
    EXPECT_EQ(TARVExternalDiskPortEnumSimple(DISK_PORT_INTERNAL, buf, 0), -1);
    EXPECT_EQ(TARVExternalDiskPortEnumSimple(DISK_PORT_INTERNAL, nullptr, 8), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("return buf can not be NULL"));
    EXPECT_EQ(TARVExternalDiskPortEnumSimple(9, buf, sizeof(buf)), -1);
    TLIBCSzListFree(list);
}

}  // namespace
