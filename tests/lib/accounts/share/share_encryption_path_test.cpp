// The encryption folder of an encrypted share.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tarv/error.h"
#include "tarv/share.h"
#include "tarv_test.h"

namespace {

// Runs TARVShareEncryptionPathGet over a table of paths, then over requests it must refuse. The
// folder is the last path component wrapped in "@", so /volume1/a/b gives /volume1/a/@b@ although
// the record is named docs. A folder already in the request is kept, and a path without a slash
// fails with an empty result.
TEST(ShareEncryptionPath, FolderBesideTheSharePath)
{
    struct Case {
        const char *path;
        const char *given;  // already in the request
        int result;
        const char *folder;
    } cases[] = {
        {"/volume1/docs", "", 0, "/volume1/@docs@"},
        {"/docs", "", 0, "/@docs@"},
        {"/volume1/a/b", "", 0, "/volume1/a/@b@"},
        {"docs", "", -1, ""},
        {"/volume1/docs", "/volume2/@kept@", 0, "/volume2/@kept@"},
    };
    for (const Case &c : cases) {
        TARVSHARE share{};
        share.szName = const_cast<char *>("docs");
        share.szPath = const_cast<char *>(c.path);
        TARVSHAREENCINFO request;
        std::memset(&request, 0, sizeof request);
        std::strcpy(request.szEncPath, c.given);
        request.pShare = &share;
        // Cleared for each case, so a log line found below comes from this call.
        tarvtest::SyslogClear();
        EXPECT_EQ(TARVShareEncryptionPathGet(&request), c.result) << c.path;
        EXPECT_STREQ(request.szEncPath, c.folder) << c.path;
        if (c.result < 0) {
            EXPECT_TRUE(tarvtest::SyslogContains("share_encryption_path_get.cpp:"));
            EXPECT_TRUE(tarvtest::SyslogContains("[docs] path error"));
        }
    }
}

TEST(ShareEncryptionPath, RefusesWhatCannotBeBuilt)
{
    TARVSHAREENCINFO request;
    std::memset(&request, 0, sizeof request);
    // A marker value: finding it unchanged afterwards shows that the failure left the error code
    // alone.
    TLIBCErrSetCode(0x1234);
    EXPECT_EQ(TARVShareEncryptionPathGet(&request), -1);
    EXPECT_EQ(TLIBCErrGet(), 0x1234) << "no share record sets no error";
    EXPECT_EQ(TARVShareEncryptionPathGet(nullptr), -1);

    // A folder that would not fit the request is refused, not cut.
    std::string longPath = "/" + std::string(4093, 'a');
    // The path has 4094 characters; two "@" make the folder 4096, which takes 4097 bytes with its
    // terminator.
    TARVSHARE share{};
    share.szPath = longPath.data();
    request.pShare = &share;
    EXPECT_EQ(TARVShareEncryptionPathGet(&request), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    EXPECT_STREQ(request.szEncPath, "");
}

}  // namespace
