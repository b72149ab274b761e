// The share module's answers to index and usbcopy below it: there in every program that
// links the library, and, where a program has none, the lower calls act as if no share
// held the path and never take a destination for one whose share is gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "../index/index_fixture.h"
#include "index/share_hooks.h"
#include "tarv/error.h"
#include "tarv/index.h"
#include "tarv/usbcopy.h"
#include "tarv_test.h"
#include "usbcopy/share_hooks.h"

namespace {

using indextest::Queued;
using indextest::QueueOf;

using tarvtest::HooksRemoved;

TEST(ShareAccountsHooks, RegisteredInEveryProgram)
{
    EXPECT_NE(tarv::index::GetShareHooks(), nullptr);
    EXPECT_NE(tarv::usbcopy::GetShareHooks(), nullptr);
}

class ShareAccountsHooksMissing : public ::testing::Test {
protected:
    // The copy button's destination line of "/etc/tarvinfo.conf".
    static std::string Destination()
    {
        const std::string text = tarvtest::ReadFile(kInfo);
        const size_t at = text.find("usbcopyfolder=");
        return at == std::string::npos ? "<absent>" : text.substr(at, text.find('\n', at) - at);
    }
    static void Choose(const char *share)
    {
        tarvtest::WriteFile(kInfo, std::string("usbcopyfolder=\"") + share + "\"\n");
    }
    static constexpr char kInfo[] = "/etc/tarvinfo.conf";
    indextest::Volume volume_;
};

TEST_F(ShareAccountsHooksMissing, IndexQueuesNothing)
{
    const auto queue = [] {
        unlink(QueueOf("photo").c_str());
        TARVIndexFindexAdd("/volume1/photo/x.jpg", nullptr, TARV_FINDEX_ADD_FILE);
        return Queued("photo");
    };
    int inRecycle = -1;
    EXPECT_EQ(queue(), "a:x.jpg\n");
    EXPECT_EQ(IndexPersonalLibraryCheck("/volume1/photo/x.jpg", &inRecycle), 1);
    EXPECT_EQ(IndexPersonalLibraryCheck("/volume1/photo/#recycle/x.jpg", &inRecycle), 0);
    EXPECT_EQ(inRecycle, 1);

    HooksRemoved<tarv::index::ShareHooks> index(tarv::index::GetShareHooks, tarv::index::SetShareHooks);
    EXPECT_EQ(queue(), "");
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(IndexPersonalLibraryCheck("/volume1/photo/x.jpg", &inRecycle), 0);
    EXPECT_EQ(IndexPersonalLibraryCheck("/volume1/photo/#recycle/x.jpg", &inRecycle), 0);
    EXPECT_EQ(inRecycle, 0);
}

TEST_F(ShareAccountsHooksMissing, UsbCopyKeepsTheDestination)
{
    tarvtest::MakeDirs("/tmp/lock");
    char buf[64] = "";
    Choose("doc");
    {
        HooksRemoved<tarv::usbcopy::ShareHooks> usbcopy(tarv::usbcopy::GetShareHooks, tarv::usbcopy::SetShareHooks);
        EXPECT_EQ(USBCopyGetDestFolder(TARV_USBCOPY_TYPE_USB, buf, sizeof buf), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_SUPPORTED);
        EXPECT_EQ(CheckUsbDefaultFolderExist(TARV_USBCOPY_TYPE_USB, buf, sizeof buf), -1);
        EXPECT_EQ(USBCopySetUsbCopyFolderToDefault(TARV_USBCOPY_TYPE_USB), -1);
        EXPECT_EQ(Destination(), "usbcopyfolder=\"doc\"");
        // Without a share to ask, a destination whose share is gone is not replaced either.
        Choose("gone");
        EXPECT_EQ(USBCopyGetDestFolder(TARV_USBCOPY_TYPE_USB, buf, sizeof buf), -1);
        EXPECT_EQ(Destination(), "usbcopyfolder=\"gone\"");
    }
    // With the share module: no "public" share, so the gone one becomes none.
    EXPECT_EQ(USBCopyGetDestFolder(TARV_USBCOPY_TYPE_USB, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(Destination(), "usbcopyfolder=\"\"");
    EXPECT_EQ(CheckUsbDefaultFolderExist(TARV_USBCOPY_TYPE_USB, buf, sizeof buf), 0);
    Choose("doc");
    EXPECT_EQ(USBCopyGetDestFolder(TARV_USBCOPY_TYPE_USB, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "doc");
}

}  // namespace
