// The user-home path check over real local users, the real share cache and a real
// "/var/services/homes" link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "../../accounts/index/index_fixture.h"
#include "tarv/error.h"
#include "tarv/service_home.h"
#include "tarv_test.h"

namespace {

// Covers three calls: mapping a path to the user home it lies in, telling whether user homes are
// switched on, and building the result record from a hash. The tests share one pointer, result_,
// which the calls fill or grow and the fixture frees at the end, so a test may leave its last
// record in place. The path table drops the record before each row, while the record test keeps it
// on purpose to watch it being reused. The homes switch is steered through files and the
// "/var/services/homes" link, so the order of those steps matters.
class ServiceHome : public ::testing::Test {
protected:
    // Runs with a null pointer too, since the switch test never fills result_.
    void TearDown() override { TARVServiceHomeCheckResultFree(result_); }
    indextest::Volume volume_;
    TARV_SERVICE_HOME_CHECK_RESULT *result_ = nullptr;
};

TEST_F(ServiceHome, PathCheck)
{
    // The answer and the record are separate: "/volume1/photo/alice/x" answers 0 yet still fills a
    // record for alice. A row with kind 0 is one whose path has no home form, and there the
    // pointer stays null.
    const struct {
        const char *what;
        const char *path;
        // homesCheck ties the path to the real homes share, so "/volume2/homes/alice" is refused
        // with it while a USB path passes without it. userCheck asks for an existing user and is
        // also what fills in the expired flag for carol.
        int homesCheck, userCheck;
        int answer;
        int kind;  // 0: no result
        const char *user, *home;
        int expired;
    } cases[] = {
        {"local home", "/volume1/homes/alice/photos", 0, 0, 1, 1, "alice", "/var/services/homes/alice", 0},
        {"local home, both checks", "/volume1/homes/alice/photos", 1, 1, 1, 1, "alice", "/var/services/homes/alice", 0},
        {"domain home", "/volume1/homes/@DH-CORP/12/bob-3/x", 0, 0, 1, 2, "CORP\\bob", "/var/services/homes/@DH-CORP/12/bob-3", 0},
        {"LDAP home", "/volume1/homes/@LH-LDAP/7/bob-1", 0, 0, 1, 8, "bob@LDAP", "/var/services/homes/@LH-LDAP/7/bob-1", 0},
        {"malformed domain home", "/volume1/homes/@DH-CORP/x/bob-3", 0, 0, 0, 0, nullptr, nullptr, 0},
        {"domain home without its number", "/volume1/homes/@DH-CORP/12/bob", 0, 0, 0, 0, nullptr, nullptr, 0},
        {"the homes folder itself", "/volume1/homes", 0, 0, 0, 0, nullptr, nullptr, 0},
        {"through the link", "/var/services/homes/alice", 0, 0, 1, 1, "alice", "/var/services/homes/alice", 0},
        {"a USB volume", "/volumeUSB1/usbshare1/homes/alice", 0, 0, 1, 1, "alice", "/var/services/homes/alice", 0},
        {"not in homes", "/volume1/photo/alice/x", 0, 0, 0, 1, "alice", "/var/services/homes/alice", 0},
        {"homes share elsewhere", "/volume2/homes/alice", 1, 0, 0, 1, "alice", "/var/services/homes/alice", 0},
        {"no such user", "/volume1/homes/nobody/x", 0, 1, 0, 1, "nobody", "/var/services/homes/nobody", 0},
        {"domain user unknown", "/volume1/homes/@DH-CORP/12/bob-3", 0, 1, 0, 2, "CORP\\bob", "/var/services/homes/@DH-CORP/12/bob-3", 0},
        {"expired user", "/volume1/homes/carol", 0, 1, 1, 1, "carol", "/var/services/homes/carol", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The pointer is cleared as well as freed; a stale one would break the null check of the
        // rows without a result and would be taken as a record to reuse.
        TARVServiceHomeCheckResultFree(result_);
        result_ = nullptr;
        EXPECT_EQ(TARVServiceHomePathCheck(c.path, c.homesCheck, c.userCheck, &result_), c.answer);
        if (c.kind == 0) {
            EXPECT_EQ(result_, nullptr);
            continue;
        }
        // Stops the test here, because the checks below read through the pointer.
        ASSERT_NE(result_, nullptr);
        EXPECT_EQ(result_->homeKind, c.kind);
        EXPECT_STREQ(result_->szUserName, c.user);
        EXPECT_STREQ(result_->szHomePath, c.home);
        EXPECT_EQ(result_->blExpired, c.expired);
        EXPECT_EQ(result_->blHomesCheck, c.homesCheck);
        EXPECT_EQ(result_->blUserCheck, c.userCheck);
        // The size counts the header, both strings and their two terminators. For alice that is
        // the header plus 5 + 25 + 2 = 32 bytes.
        EXPECT_EQ(result_->cbSize, static_cast<int>(sizeof *result_ + strlen(c.user) + strlen(c.home) + 2));
    }
    // The caller's record is left as it was when the path has no home form.
    TARV_SERVICE_HOME_CHECK_RESULT *kept = result_;
    // The record at hand is carol's, from the last row of the table. An answer of 0 without a home
    // form must not free or replace it.
    EXPECT_EQ(TARVServiceHomePathCheck("/volume1/homes", 0, 0, &result_), 0);
    EXPECT_EQ(result_, kept);

    EXPECT_EQ(TARVServiceHomePathCheck("relative/homes/x", 0, 0, &result_), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    // The path has 15 + 4090 = 4105 characters, more than Linux's PATH_MAX of 4096.
    EXPECT_EQ(TARVServiceHomePathCheck(("/volume1/homes/" + std::string(4090, 'a')).c_str(), 0, 0, &result_), -1);
}

TEST_F(ServiceHome, UserHomesSwitch)
{
    // The id is passed by address because a null pointer means that no particular user is asked
    // about. Ids 1025 and 100 are refused while 1026 and 0 are accepted.
    const uint32_t guest = 1025, system = 100, user = 1026, root = 0;
    EXPECT_EQ(TARVServiceUserHomeIsEnabled(1, &guest), 0);
    EXPECT_EQ(TARVServiceUserHomeIsEnabled(1, &system), 0);
    EXPECT_EQ(TARVServiceUserHomeIsEnabled(1, &user), 1);
    EXPECT_EQ(TARVServiceUserHomeIsEnabled(1, &root), 1);
    EXPECT_EQ(TARVServiceUserHomeIsEnabled(1, nullptr), 1);
    EXPECT_EQ(TARVServiceUserHomeIsEnabled(4, nullptr), 0);
    // Kinds 2 and 8 stay off until their own settings are written below; kind 1 is already on.
    EXPECT_EQ(TARVServiceUserHomeIsEnabled(2, nullptr), 0);
    EXPECT_EQ(TARVServiceUserHomeIsEnabled(8, nullptr), 0);
    indextest::HomesOn("enableduserhome=\"yes\"\nenableluserhome=\"yes\"\n");
    EXPECT_EQ(TARVServiceUserHomeIsEnabled(2, nullptr), 1);
    EXPECT_EQ(TARVServiceUserHomeIsEnabled(8, nullptr), 1);

    // The old link has to go first, as symlink fails on an existing name. A link to the fake
    // target counts as homes switched off, and so does a plain folder in the link's place.
    unlink("/var/services/homes");
    ASSERT_EQ(symlink("/volume1/@fake_home_link", "/var/services/homes"), 0);
    EXPECT_EQ(TARVServiceUserHomeIsEnabled(1, nullptr), 0);
    unlink("/var/services/homes");
    tarvtest::MakeDirs("/var/services/homes");
    EXPECT_EQ(TARVServiceUserHomeIsEnabled(1, nullptr), 0);
    tarvtest::RemoveAll("/var/services/homes");
    // Homes are switched on again before the setting is written, so that the 0 below comes from
    // userHomeEnable and not from the removed link.
    indextest::HomesOn();
    tarvtest::WriteFile("/etc/tarvinfo.conf", "userHomeEnable=\"no\"\n");
    EXPECT_EQ(TARVServiceUserHomeIsEnabled(1, nullptr), 0);
}

TEST_F(ServiceHome, ResultBlock)
{
    TLIBSZHASH *hash = TLIBCSzHashAlloc(512);
    ASSERT_NE(hash, nullptr);
    ASSERT_GE(TLIBCSzHashSetValue(&hash, "user name", "u"), 0);
    // Only the user name is set so far; without the home path no record is built.
    EXPECT_EQ(TARVServiceHomeCheckResultAlloc(&result_, hash), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    ASSERT_GE(TLIBCSzHashSetValue(&hash, "home path", "/var/services/homes/u"), 0);
    ASSERT_EQ(TARVServiceHomeCheckResultAlloc(&result_, hash), 0);
    EXPECT_STREQ(result_->szUserName, "u");
    EXPECT_STREQ(result_->szHomePath, "/var/services/homes/u");
    // A longer pair grows the same record.
    ASSERT_GE(TLIBCSzHashSetValue(&hash, "user name", std::string(300, 'x').c_str()), 0);
    ASSERT_EQ(TARVServiceHomeCheckResultAlloc(&result_, hash), 0);
    EXPECT_EQ(std::string(result_->szUserName), std::string(300, 'x'));
    EXPECT_STREQ(result_->szHomePath, "/var/services/homes/u");
    const size_t header = sizeof(TARV_SERVICE_HOME_CHECK_RESULT);
    EXPECT_EQ(static_cast<size_t>(result_->cbSize), header + 300 + 21 + 2);
    // A shorter pair in the larger block: the size is the result's own.
    ASSERT_GE(TLIBCSzHashSetValue(&hash, "user name", "v"), 0);
    ASSERT_EQ(TARVServiceHomeCheckResultAlloc(&result_, hash), 0);
    EXPECT_STREQ(result_->szUserName, "v");
    EXPECT_STREQ(result_->szHomePath, "/var/services/homes/u");
    // The size shrinks from header + 323 to header + 24, although the block was grown for the
    // longer name.
    EXPECT_EQ(static_cast<size_t>(result_->cbSize), header + 1 + 21 + 2);
    TLIBCSzHashFree(hash);
    EXPECT_EQ(TARVServiceHomeCheckResultAlloc(nullptr, nullptr), -1);
}

}  // namespace
