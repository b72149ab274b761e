// The status words as the hook scripts and the share changes read them.
#include <gtest/gtest.h>

#include "tarv/error.h"
#include "tarv/share.h"

namespace {

// The encrypted bit decides first: with it the text is "encrypt" or "decrypt" by the locked bit,
// and without it a locked bit alone reads "other". Recycle and file index bits leave a share
// normal.
TEST(ShareStatus, TextAndStateOfEachStatus)
{
    const struct {
        uint32_t status;
        const char *text;
        int normal, locked;
    } cases[] = {
        {0x0, "normal", 1, 0},
        {TARV_SHARE_STATUS_RECYCLE | TARV_SHARE_STATUS_FILEINDEX, "normal", 1, 0},
        {TARV_SHARE_STATUS_BLOCKED, "other", 0, 0},
        {TARV_SHARE_STATUS_AUTODECRYPT, "other", 0, 0},
        {TARV_SHARE_STATUS_LOCKED, "other", 0, 0},
        {TARV_SHARE_STATUS_ENCRYPTED | TARV_SHARE_STATUS_LOCKED, "encrypt", 0, 1},
        {TARV_SHARE_STATUS_ENCRYPTED | TARV_SHARE_STATUS_LOCKED | TARV_SHARE_STATUS_RECYCLE, "encrypt", 0, 1},
        // Blocked while its data moves, or mounting by itself: no longer just locked.
        {TARV_SHARE_STATUS_ENCRYPTED | TARV_SHARE_STATUS_LOCKED | TARV_SHARE_STATUS_BLOCKED, "encrypt", 0, 0},
        {TARV_SHARE_STATUS_ENCRYPTED | TARV_SHARE_STATUS_LOCKED | TARV_SHARE_STATUS_AUTODECRYPT, "encrypt", 0, 0},
        {TARV_SHARE_STATUS_ENCRYPTED, "decrypt", 0, 0},
        {TARV_SHARE_STATUS_ENCRYPTED | TARV_SHARE_STATUS_AUTODECRYPT, "decrypt", 0, 0},
    };
    for (const auto &c : cases) {
        char text[32] = "";
        // A failed call ends the test here, since the text would mean nothing; the checks after it
        // let the remaining rows run and print the status in decimal.
        ASSERT_EQ(ShareStatusTextGet(c.status, text, sizeof text), 0) << c.status;
        EXPECT_STREQ(text, c.text) << c.status;
        EXPECT_EQ(ShareStatusIsNormal(c.status), c.normal) << c.status;
        EXPECT_EQ(ShareStatusIsEncryptLocked(c.status), c.locked) << c.status;
    }
    // "decrypt" has 7 characters and needs 8 bytes with its NUL, so this buffer is one byte short.
    char small[7];
    // Cleared so that the code read after the call cannot be left over from an earlier one.
    TLIBCErrSetCode(0);
    EXPECT_EQ(ShareStatusTextGet(TARV_SHARE_STATUS_ENCRYPTED, small, sizeof small), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    EXPECT_EQ(ShareStatusTextGet(0, nullptr, 32), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

}  // namespace
