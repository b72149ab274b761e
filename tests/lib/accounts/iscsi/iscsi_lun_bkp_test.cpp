// LUN backup tasks read from a real section file under the real named lock.
#include <sys/file.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "iscsi/lun_bkp_lock.h"
#include "lock_holder.h"
#include "tarv/error.h"
#include "tarv/iscsi.h"
#include "tarv_test.h"

namespace {

// Checks how a named section of the task file is read into a TARVLUNBKPTASK while an exclusive
// lock on this file guards the reading. The result is the number of keys found, 0 where there is
// no such task, and -1 for a bad argument or a lock not obtained in time. Each test writes its own
// task file and passes a zeroed struct, so a field that was not filled shows as zero. A second
// lock holder shows when the lock is needed and that it is given back.
constexpr char kLock[] = "/tmp/lock/lock_lunbkptask";

class LunBkpTask : public ::testing::Test {
protected:
    // The lock file's folder has to exist before either the library or the test's own holder can
    // take the lock.
    void SetUp() override { tarvtest::MakeDirs("/tmp/lock"); }
    static TARVLUNBKPTASK Zeroed()
    {
        TARVLUNBKPTASK t;
        std::memset(&t, 0, sizeof t);
        return t;
    }
};

TEST_F(LunBkpTask, ReadsEveryFieldCutToItsWidth)
{
    // The sections before and after the wanted one hold a "lunname" too, so a reader that ignored
    // the section borders would return "wrong" or "lun2".
    tarvtest::WriteFile(TARV_LUN_BKP_TASK_CONF,
                        "[other]\n"
                        "\tlunname=\"wrong\"\n"
                        "[nightly]\n"
                        "\tlunname=\"lun1\"\n"
                        "\tfull_path=\"/volume1/@iSCSI/lun1\"\n"
                        "\tbackup_user=\"admin\"\n"
                        "\tlast_bkp_time=\"2026/12/01 02:00:00\"\n"
                        "\tbkp_server=\"nas2\"\n"
                        "\tbkp_ip=\"1234567890123456789012345\"\n"
                        "\tserver_passwd=\"c2VjcmV0\"\n"
                        "\tlast_bkp_result=\"-3\"\n"
                        "\tstage=\"2\"\n"
                        "\tdest_type=\"Network\"\n"
                        "\tlunsize=\"8589934592\"\n"
                        "\tschedule_id=\"7\"\n"
                        "[next]\n"
                        "\tlunname=\"lun2\"\n"
                        "\tdest_type=\"external\"\n");
    TARVLUNBKPTASK t = Zeroed();
    // All 12 keys count, including "dest_type", whose value is not recognised.
    EXPECT_EQ(TARVISCSILunBkpTaskConfigGet("nightly", &t), 12);
    EXPECT_STREQ(t.szLunName, "lun1");
    EXPECT_STREQ(t.szFullPath, "/volume1/@iSCSI/lun1");
    EXPECT_STREQ(t.szBackupUser, "admin");
    EXPECT_STREQ(t.szLastBkpTime, "2026/12/01 02:00:00");
    EXPECT_STREQ(t.szBkpServer, "nas2");
    // The value of 25 digits is cut to 19 characters and still ends in a terminator.
    EXPECT_STREQ(t.szBkpIp, "1234567890123456789");
    EXPECT_STREQ(t.szServerPasswd, "c2VjcmV0");
    EXPECT_EQ(t.lastBkpResult, -3);
    EXPECT_EQ(t.stage, 2);
    EXPECT_EQ(t.destType, TARV_LUN_BKP_DEST_UNKNOWN) << "the compares are exact";
    // 8,589,934,592 is 2 to the power of 33, which a 32-bit number could not hold.
    EXPECT_EQ(t.lunSize, int64_t{1} << 33);
    EXPECT_EQ(t.scheduleId, 7);
    EXPECT_FALSE(tarvtest::SyslogContains("c2VjcmV0"));

    struct Case {
        const char *dest;
        TARV_LUN_BKP_DEST type;
    } cases[] = {{"network", 1}, {"internal", 2}, {"external", 3}, {"usb", 0}, {nullptr, 0}};
    for (const Case &c : cases) {
        std::string conf = "[t]\n\tlunname=\"l\"\n";
        if (c.dest != nullptr)
            conf += std::string("\tdest_type=\"") + c.dest + "\"\n";
        tarvtest::WriteFile(TARV_LUN_BKP_TASK_CONF, conf);
        t = Zeroed();
        // A value that no case expects: the type must be written even when its key is absent, and
        // then becomes 0. The other absent keys leave their fields alone.
        t.destType = 9;
        EXPECT_EQ(TARVISCSILunBkpTaskConfigGet("t", &t), c.dest != nullptr ? 2 : 1);
        EXPECT_EQ(t.destType, c.type) << (c.dest ? c.dest : "absent");
        EXPECT_EQ(t.scheduleId, 0) << "absent keys leave their fields";
    }
}

TEST_F(LunBkpTask, AbsentFileOrSectionIsNoTask)
{
    TARVLUNBKPTASK t = Zeroed();
    {
        // No file: answered at once, without the lock.
        tarvtest::LockHolder other(kLock, LOCK_EX);
        ASSERT_TRUE(other.held());
        // With the lock held and this long time-out, a call that tried for the lock would stall
        // and then fail; the 0 below shows that it did not try.
        const int previous = tarv::iscsi::LunBkpTaskLockTimeoutSet(60);
        EXPECT_EQ(TARVISCSILunBkpTaskConfigGet("nightly", &t), 0);
        tarv::iscsi::LunBkpTaskLockTimeoutSet(previous);
    }
    // The file exists now but lacks the section, which is no task either: 0 again, with the struct
    // untouched.
    tarvtest::WriteFile(TARV_LUN_BKP_TASK_CONF, "[other]\n\tlunname=\"x\"\n");
    EXPECT_EQ(TARVISCSILunBkpTaskConfigGet("nightly", &t), 0);
    EXPECT_STREQ(t.szLunName, "");

    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVISCSILunBkpTaskConfigGet(nullptr, &t), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(LunBkpTask, LockHeldElsewhereFailsAfterTheTimeOut)
{
    // The setter returns the former value, so this also checks that the default was in force until
    // now.
    EXPECT_EQ(tarv::iscsi::LunBkpTaskLockTimeoutSet(1), tarv::iscsi::kLunBkpTaskLockTimeoutSec);
    tarvtest::WriteFile(TARV_LUN_BKP_TASK_CONF, "[nightly]\n\tlunname=\"lun1\"\n");
    TARVLUNBKPTASK t = Zeroed();
    {
        tarvtest::LockHolder other(kLock, LOCK_EX);
        ASSERT_TRUE(other.held());
        tarvtest::SyslogClear();
        // A lock that cannot be had is a failure and not "no task", so a caller does not take a
        // busy file for a missing task.
        EXPECT_EQ(TARVISCSILunBkpTaskConfigGet("nightly", &t), -1);
        EXPECT_TRUE(tarvtest::SyslogContains("lock /usr/tarv/etc/lunbkp/lunbkptask.conf fail"));
        EXPECT_STREQ(t.szLunName, "");
    }
    // Released on every way out: the next read takes it again.
    EXPECT_EQ(TARVISCSILunBkpTaskConfigGet("nightly", &t), 1);
    EXPECT_EQ(TARVISCSILunBkpTaskConfigGet("nightly", &t), 1);
    // Only one holder can have the exclusive lock, so getting it here shows that the reads above
    // let go of it.
    tarvtest::LockHolder after(kLock, LOCK_EX);
    EXPECT_TRUE(after.held());
}

}  // namespace
