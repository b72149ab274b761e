// A failed share change names its failed step in the log, beside its own messages: the
// share delete (the call and each share) and the key rename.
#include <gtest/gtest.h>
#include <syslog.h>

#include <string>
#include <vector>

#include "encrypt_fixture.h"
#include "share/share_internal.h"
#include "share_fixture.h"
#include "tarv/error.h"
#include "tarv/mresult.h"
#include "tarv/share.h"
#include "tarv_test.h"

namespace {

// Takes the place of the step that removes a share's record: it sets TLIB_ERR_DB_DELETE and fails
// whatever the name, so the records of both shares stay and the delete has to report that step.
int RecordStays(TARVSHAREDB *, const char *)
{
    TLIBC_ERR_SET(TLIB_ERR_DB_DELETE);
    return -1;
}

// Searches lines of priority LOG_ERR only, by substring, so a step message logged at another
// priority does not count as found.
bool Logged(const std::string &text)
{
    for (const tarvtest::SyslogLine &line : tarvtest::SyslogLines()) {
        if (line.priority == LOG_ERR && line.message.find(text) != std::string::npos)
            return true;
    }
    return false;
}

TEST(ShareChangeStepLog, DeleteNamesTheStepOfTheShareAndOfTheCall)
{
    shares::Write("[global]\n\tworkgroup=WG\n[a]\n\tpath=/volume1/a\n[b]\n\tpath=/volume1/b\n");
    tarvtest::MakeDirs("/usr/libexec/share_delete");
    tarv::share::SetShareDeleteRecordForTests(RecordStays);
    tarvtest::SyslogClear();
    TLIBMRESULT *result = TLIBCMResultAlloc();
    const char *names[] = {"a", "b"};
    EXPECT_EQ(TARVShareDelete(names, 2, 0, &result), -1);
    // The real step is put back before the first ASSERT, because a failed ASSERT leaves the test
    // at once and would carry the replacement into later tests.
    tarv::share::SetShareDeleteRecordForTests(nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->coreError[0], TLIB_ERR_DB_DELETE);
    EXPECT_EQ(result->coreError[1], TLIB_ERR_DB_DELETE);
    TLIBCMResultFree(result);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to delete the share: a"));
    for (const char *step : {"share delete of a: step delete record failed",
                             "share delete of b: step delete record failed",
                             "share delete: step find a deleted share failed"})
        EXPECT_TRUE(Logged(step)) << step;
    // The call failed as a whole, so smb.conf must still hold a section for a share whose record
    // stayed.
    EXPECT_TRUE(shares::Has(tarvtest::ReadFile(shares::kSmbConf), "[b]"));
}

TEST(ShareChangeStepLog, KeyRenameNamesTheRenameItTookBack)
{
    const enctest::Tools tools = enctest::Install();
    tarvtest::MakeDirs("/usr/tarv/etc/.encrypt", 0700);
    enctest::WriteKeyFile("/usr/tarv/etc/.encrypt/docs", "key text", enctest::Hash("docs"));
    // A folder with something in it at the new key's name.
    tarvtest::WriteFile("/usr/tarv/etc/.encrypt/papers/x", "x");
    // The request carries the old share by pointer and the new name "papers" by value. The casts
    // only satisfy the non-const fields.
    TARVSHARE old{};
    old.szName = const_cast<char *>("docs");
    old.szPath = const_cast<char *>("/volume1/docs");
    TARVSHAREENCINFO req = enctest::Request("papers", 0);
    req.pShare = &old;
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_KEY_RENAME, &req), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_RENAME);
    EXPECT_TRUE(Logged("share key rename: step rename key failed"));
    // Wrapped, then wrapped back for the old name.
    EXPECT_EQ(tools.rewrap.Calls().size(), 2u);
    // Both wraps succeeded. The failure comes from the rename alone, which cannot put a file over
    // the folder "papers", so the log must not blame the wrapping.
    EXPECT_FALSE(tarvtest::SyslogContains("rewrap key failed."));
}

}  // namespace
